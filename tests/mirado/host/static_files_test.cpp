/*
 * Tests two lookups. FindStaticFile maps a request target to a file under a web root and gives its
 * content type, or nothing when refused. FindWebRoot picks the web root: from a given folder
 * holding ovalink.js, else a "web" folder next to the program, else the source tree's folder. The
 * fixture fills a temporary root with files of served and unserved kinds.
 */
#include "mirado/host/static_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/platform/temp_home.h"
#include "host_test_support.h"

namespace qv::host {
namespace {

class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    std::filesystem::create_directories(root_ / "icons");
    // ".secret.js" and "notes.md" really exist, so their refusal comes from the name rules, not
    // from absence.
    for (const char* name : {"ovalink.js", "demo.html", "icons/cmd-1.svg", ".secret.js", "notes.md"})
      std::ofstream(root_ / name) << "x";
  }
  platform::test::TempFolder temp_{"qv-static"};
  std::filesystem::path root_;
};

TEST_F(StaticFiles, ServesOnlyPlainPathsOfServedKinds) {
  struct Case {
    const char* target;
    const char* file;  // nullptr: refused
    const char* type;
  };
  // "/" serves demo.html, a query string is dropped, and nested paths work. Refused: any "..",
  // also percent-encoded; doubled or trailing slashes; backslashes; dot files; unserved kinds like
  // .md; missing files; targets without a leading slash; and the empty target.
  const Case cases[] = {
      {"/", "demo.html", "text/html; charset=utf-8"},
      {"/ovalink.js?v=3", "ovalink.js", "text/javascript; charset=utf-8"},
      {"/icons/cmd-1.svg", "icons/cmd-1.svg", "image/svg+xml"},
      {"/../ovalink.js", nullptr, nullptr},
      {"/icons/../ovalink.js", nullptr, nullptr},
      {"/icons//cmd-1.svg", nullptr, nullptr},
      {"/icons/", nullptr, nullptr},
      {"/%2e%2e/ovalink.js", nullptr, nullptr},
      {"/icons\\cmd-1.svg", nullptr, nullptr},
      {"/.secret.js", nullptr, nullptr},
      {"/notes.md", nullptr, nullptr},
      {"/missing.js", nullptr, nullptr},
      {"ovalink.js", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto found = FindStaticFile(root_, c.target);
    if (!c.file) {
      EXPECT_FALSE(found) << c.target;
      continue;
    }
    ASSERT_TRUE(found) << c.target;
    EXPECT_EQ(found->path, root_ / c.file) << c.target;
    EXPECT_EQ(found->contentType, c.type) << c.target;
  }
}

TEST_F(StaticFiles, WebRootFromOptionOrNextToTheProgram) {
  // A given root that holds ovalink.js is used as it is.
  EXPECT_EQ(FindWebRoot(root_, "/nonexistent"), root_);
  EXPECT_TRUE(FindWebRoot(root_ / "icons", "/nonexistent").empty());  // given, but no ovalink.js there
  const platform::test::TempFolder temp("qv-bin");
  const auto programDir = temp.path();
  std::filesystem::create_directories(programDir / "web");
  std::ofstream(programDir / "web" / "ovalink.js") << "x";
  // With no folder given, the program folder's "web" is used, in its canonical form.
  EXPECT_EQ(FindWebRoot({}, programDir), std::filesystem::weakly_canonical(programDir / "web"));
  std::filesystem::remove_all(programDir);
  // Nothing next to the program: the source tree's folder.
  EXPECT_TRUE(std::filesystem::exists(FindWebRoot({}, programDir) / "ovalink.js"));
}

}  // namespace
}  // namespace qv::host
