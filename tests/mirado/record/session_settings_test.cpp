// The session settings file: a round trip of every field, and damaged files replaced by defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mirado/record/session_settings.h"
#include "record_test_support.h"

namespace qv::record {
namespace {

// Sets values away from the defaults in cameras, relays and beep, so a round trip would show any
// field that is lost. The night condition runs from hour 22 to hour 6.
SessionSettings Sample() {
  SessionSettings s;
  CQvCondition night;
  night.startHour = 22, night.endHour = 6, night.hourLink = 1;
  night.SetDescription("night");
  s.cameras[0].record = {5, 3, 2, {night, CQvCondition{}}};
  s.cameras[0].manual = true;
  s.cameras[4].localMotion = true;
  s.cameras[4].motion = {70, 3, {{0, 0, 50, 50}, {50, 50, 100, 100}}};
  s.relayControlMask = 0x45;
  s.relays[2] = {30, {night}};
  s.beepEnabled = true;
  s.beep = {5, {CQvCondition{}}};
  return s;
}

TEST(SessionSettings, RoundTripsThroughItsFile) {
  test::Home home;
  const auto file = home.path() / "0000df.wscf";
  ASSERT_TRUE(SaveSessionSettings(file, Sample()).ok());
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));  // its owner's alone
  platform::RecordingUiSink ui;
  EXPECT_EQ(LoadSessionSettings(file, ui), Sample());
  // A missing file quietly gives defaults; the empty message list below shows no message was
  // raised for it.
  EXPECT_EQ(LoadSessionSettings(home.path() / "missing.wscf", ui), SessionSettings{});
  EXPECT_TRUE(ui.MessageTexts().empty());
}

// Files written before keep their bytes: each one read and written again is the same file.
TEST(SessionSettings, StoredFilesKeepTheirBytes) {
  // Each stored corpus file is decoded and encoded again, and the result must equal the original
  // bytes. This holds the encoder to the exact layout of existing files.
  for (const char* name : {"conditions.wscf", "defaults.wscf"}) {
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "fuzz/corpus/archive" / name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty()) << name;
    const auto settings = DecodeSessionSettings(bytes);
    ASSERT_TRUE(settings.ok()) << name << ": " << settings.error().message;
    EXPECT_EQ(EncodeSessionSettings(*settings), bytes) << name;
  }
}

TEST(SessionSettings, DamagedFilesAreReportedAndReplacedByDefaults) {
  const auto good = EncodeSessionSettings(Sample());
  // Each damaged case is a copy of the good encoding with one byte replaced at the offset named by
  // its case.
  auto patched = [&](std::size_t at, uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  auto extra = good;
  extra.push_back(0);
  // Messages are matched as substrings, so the expected text only needs to name the faulty value.
  const Case cases[] = {
      {"version", patched(0, 9), "version 9"},
      {"camera count", patched(26, 7), "camera count 7"},
      {"pre-alarm out of range", patched(51, 9), "pre-alarm 9"},
      {"trailing bytes", extra, "after the end"},
  };
  for (const Case& c : cases) {
    const auto r = DecodeSessionSettings(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.what << ": " << r.error().message;
  }
  // Every prefix of the good bytes, in steps of 7 from empty, must be refused. This checks that a
  // cut anywhere in the file is detected rather than read as shorter settings.
  for (std::size_t n = 0; n < good.size(); n += 7) EXPECT_FALSE(DecodeSessionSettings(std::span(good).first(n)).ok());

  test::Home home;
  const auto file = home.path() / "0000df.wscf";
  // Only the first 100 bytes of a good encoding are written, producing a truncated settings file
  // on disk.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 100);
  platform::RecordingUiSink ui;
  // A damaged file loads as defaults, raises exactly one message containing "is damaged", and
  // leaves a .bad copy beside the file name.
  EXPECT_EQ(LoadSessionSettings(file, ui), SessionSettings{});
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("is damaged"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home.path() / "0000df.wscf.bad"));
}

}  // namespace
}  // namespace qv::record
