/*
 * Checks the HTML page that ControlPage builds around a host URL: the embedded control and its
 * parameters, the script loaded from that host, how a host string full of markup stays inside its
 * attribute, and what the page shows when no host is given.
 */
#include "tools/qvsim/video/control_page.h"

#include <gtest/gtest.h>

namespace qvsim {
namespace {

TEST(ControlPage, EmbedsTheControlForThisServerWithTwoCameras) {
  const std::string page = ControlPage("http://127.0.0.1:8090/");
  for (const char* part : {"data=\"OVALINK.OvalinkCtrl.1\"", "<param name=\"ServerURL\" value=\"NULL\">",
                           "<param name=\"PreCamSet\" value=\"TRUE\">", "<param name=\"CamSrc1\" value=\"true\">",
                           "<param name=\"CamSrc2\" value=\"true\">",
                           "<script src=\"http://127.0.0.1:8090/ovalink.js\"></script>",
                           "call('JS_OpenCameraPTZ', 1)", "call('JS_OpenDiskManager')"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  // The page declares only two camera sources, so a third must not appear.
  EXPECT_EQ(page.find("CamSrc3"), std::string::npos);
}

TEST(ControlPage, AHostAddressCannotLeaveItsAttribute) {
  // The expected text shows that quote and angle-bracket characters are dropped from the host
  // while slashes are kept, so no new tag can start.
  const std::string page = ControlPage("http://h\"><script>alert(1)</script>");
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"http://hscriptalert(1)/script/ovalink.js\">"), std::string::npos) << page;
}

TEST(ControlPage, WithoutAHostThePageSaysHowToStartOne) {
  const std::string page = ControlPage("");
  EXPECT_EQ(page.find("ovalink.js"), std::string::npos);
  EXPECT_NE(page.find("--host-url"), std::string::npos);
}

}  // namespace
}  // namespace qvsim
