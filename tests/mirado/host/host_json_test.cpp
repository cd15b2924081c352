// The head of a picture message, written by hand, is JSON the page reads like any other.
#include "mirado/host/host_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv::host {
namespace {

TEST(PictureHead, KindCameraLengthAndEveryPaintingField) {
  control::PictureInfo info;
  info.camera = 5;
  info.jpegWidth = 704;
  info.jpegHeight = 240;
  info.width = 704;
  info.height = 480;
  info.doubleLines = true;
  info.mirrorV = true;
  info.timePosition = control::TimePosition::BottomRight;
  info.timeText = "JUL 05,2003 \"14\":03\\09.52\n";  // escaped like any text
  info.timeX = -3;
  info.timeY = 455;
  info.sequence = 1ull << 40;
  std::vector<uint8_t> head(3, 0xEE);  // its storage is reused
  PictureHead(info, head);
  ASSERT_GE(head.size(), 4u);
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(head[1], 5);
  const std::size_t length = head[2] | head[3] << 8;
  ASSERT_EQ(head.size(), 4 + length);
  const auto j = nlohmann::json::parse(std::string(head.begin() + 4, head.end()));
  const nlohmann::json expected = {{"jpegWidth", 704}, {"jpegHeight", 240}, {"width", 704},   {"height", 480},
                                   {"doubleLines", true}, {"oneField", false}, {"halveWidth", false},
                                   {"mirrorH", false}, {"mirrorV", true}, {"timePosition", 4},
                                   {"timeText", info.timeText}, {"timeX", -3}, {"timeY", 455},
                                   {"sequence", 1ull << 40}};
  EXPECT_EQ(j, expected) << j.dump();
}

}  // namespace
}  // namespace qv::host
