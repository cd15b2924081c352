// The recording check on pairs written by the frame writer and on damaged ones.
#include <gtest/gtest.h>

#include "common/platform/registry.h"
#include "mirado/record/disk_manager.h"
#include "mirado/record/recording_check.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

// Three records of 3100, 3200 and 3300 bytes, for cameras 1 to 3, are written through the
// database. Copies of the resulting index and data are then damaged. Dropping 7 bytes from the
// three-entry index leaves 2 whole entries and 13 partial bytes, which fits 20-byte entries: 60 -
// 7 = 2 × 20 + 13.
TEST(RecordingCheck, FindsWholeRecordsAndSaysWhatIsWrongOtherwise) {
  test::Home home;
  {
    platform::RecordingUiSink ui;
    CQViDB db(home.Drives(), ui);
    ASSERT_TRUE(db.Init(home.ConfigFolder(), test::kServerFolder, platform::Registry(home.path())).ok());
    for (uint16_t cam : {1, 2, 3}) {
      auto f = test::MakeFrameOfSize(3000 + cam * 100, cam);
      ASSERT_TRUE(db.RecordFrame(f.data(), f.size(), cam - 1));
    }
  }
  const auto index = test::ReadBytes(home.Folder('C') / "REC_0000.idx");
  const auto data = test::ReadBytes(home.Folder('C') / "REC_0000.fjp");
  auto wrongCamera = index;
  // Byte 22 lies inside the second entry (bytes 20 to 39), so entry 1's camera no longer matches
  // its record while entries 0 and 2 stay good.
  wrongCamera[22] = 7;
  struct Case {
    const char* what;
    std::vector<uint8_t> index;
    std::size_t dataBytes;
    std::size_t entries, partial, good;
    const char* problem;
  };
  const Case cases[] = {
      {"as written", index, data.size(), 3, 0, 3, ""},
      {"partial entry", {index.begin(), index.end() - 7}, data.size(), 2, 13, 2, ""},
      {"cut data file", index, data.size() - 10, 3, 0, 2, "entry 2: frame total length"},
      {"camera differs", wrongCamera, data.size(), 3, 0, 2, "entry 1: camera"},
      {"nothing", {}, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = CheckRecording(c.index, std::span(data).first(c.dataBytes));
    EXPECT_EQ(r.entries, c.entries);
    EXPECT_EQ(r.partialBytes, c.partial);
    EXPECT_EQ(r.goodRecords, c.good);
    // Only a prefix of firstProblem is compared, so the message may add details. An empty expected
    // problem is a zero-length prefix and matches any text.
    EXPECT_EQ(r.firstProblem.substr(0, std::string(c.problem).size()), c.problem) << r.firstProblem;
  }
  EXPECT_TRUE(CheckRecording(index, data).chained);
}

}  // namespace
}  // namespace qv::record
