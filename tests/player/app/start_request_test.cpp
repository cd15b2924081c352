/*
 * Tests ParseCommandLine. mode= selects a remote, local or folder start, and param= gives the
 * remote server fields or the local index. sid=, cid=, stime= and etime= are all required. It
 * returns 0 on success and -1 otherwise. A refused line leaves mode at none and does not touch
 * fields already in the request.
 */
#include "player/app/start_request.h"

#include <gtest/gtest.h>

namespace qv::player {
namespace {

// Months are stored from zero, so 12 becomes 11 and 01 becomes 0. Days, hours and minutes are
// stored as written.
constexpr const char* kTimes = " sid=3 cid=2 stime=12-31 23:59 etime=01-01 00:00";

TEST(StartRequest, RemoteLineIsParsedWhole) {
  StartRequest r;
  ASSERT_EQ(ParseCommandLine(std::string("mode=REMOTE param=10.0.0.5,7000,HQ,admin,pw") + kTimes, r), 0);
  EXPECT_EQ(r.mode, kModeRemote);
  // The parsed request carries server index -1; DocumentTest shows the server gets index 0 once
  // the document registers it.
  EXPECT_EQ(r.remote, (RemoteServerRequest{-1, "HQ", "10.0.0.5", 7000, "admin", "pw"}));
  EXPECT_EQ(r.siteId, 3);
  EXPECT_EQ(r.cameraId, 2);
  EXPECT_EQ(r.startMonth, 11);  // December is stored as 11
  EXPECT_EQ(r.startDay, 31);
  EXPECT_EQ(r.startHour, 23);
  EXPECT_EQ(r.startMinute, 59);
  EXPECT_EQ(r.endMonth, 0);
  EXPECT_EQ(r.endDay, 1);
  // A successfully parsed request is pending until Clear returns it to a default-constructed
  // StartRequest.
  EXPECT_TRUE(r.Pending());
  r.Clear();
  EXPECT_FALSE(r.Pending());
  EXPECT_EQ(r, StartRequest{});
}

TEST(StartRequest, Modes) {
  struct Case {
    std::string line;
    int result;
    int16_t mode;
  } cases[] = {
      {std::string("mode=LOCAL mode=REMOTE param=1.2.3.4,80,n,u,p") + kTimes, 0, kModeRemote},  // REMOTE first
      {std::string("mode=LOCAL param=4") + kTimes, 0, kModeLocal},
      {std::string("mode=FOLDER") + kTimes, 0, kModeFolder},                 // no param= needed
      {"mode=FOLDER cid=2 stime=12-31 23:59 etime=01-01 00:00", -1, kModeNone},  // no sid=
      {std::string("mode=LOCAL") + kTimes, -1, kModeNone},                   // param= required
      {std::string("mode=OTHER param=1") + kTimes, -1, kModeNone},
      {"", -1, kModeNone},
  };
  // REMOTE wins over LOCAL even when LOCAL appears first. FOLDER needs no param=, but every mode
  // needs sid=.
  for (const Case& c : cases) {
    StartRequest r;
    EXPECT_EQ(ParseCommandLine(c.line, r), c.result) << c.line;
    EXPECT_EQ(r.mode, c.mode) << c.line;
  }
}

TEST(StartRequest, UnusableLinesStoreNothing) {
  const char* params[] = {
      "param=1.2.3.4,0,name,user,pw",                // port 0
      "param=1.2.3.4,70000,name,user,pw",            // not a port
      "param=1.2.3.4,80,name,,pw",                   // an empty token vanishes: four remain
      "param=1.2.3.4,80,name,user",                  // four tokens
      "param=1.2.3.4,80,name-of-20-character,u,p",   // a token of 20 characters
      "param=1.2.3.4,80,nnnnnnnnnnnnnnnnn,uuuuuuuuuuu,ppppppppppp",  // a word over 47 characters
      "param= ,",
  };
  // localIndex is preset to 77 so each refused line can be shown to store no partial result.
  for (const char* param : params) {
    StartRequest r;
    r.localIndex = 77;
    EXPECT_EQ(ParseCommandLine(std::string("mode=REMOTE ") + param + kTimes, r), -1) << param;
    EXPECT_EQ(r.localIndex, 77) << param;  // untouched
  }
  // These lines fail on the times: missing minutes, month 13, a sid that is not a number, and no
  // etime.
  const char* times[] = {
      " sid=3 cid=2 stime=12-31 23 etime=01-01 00:00",     // three numbers
      " sid=3 cid=2 stime=13-01 00:00 etime=01-01 00:00",  // month 13
      " sid=x cid=2 stime=12-31 23:59 etime=01-01 00:00",
      " sid=3 cid=2 stime=12-31 23:59",
  };
  for (const char* t : times) {
    StartRequest r;
    EXPECT_EQ(ParseCommandLine(std::string("mode=FOLDER") + t, r), -1) << t;
  }
}

TEST(StartRequest, TokensSplitAtCommasAndQuotes) {
  StartRequest r;
  // Quotes are stripped, the empty token between commas is dropped so the fields after it do not
  // shift, and a token after the password is ignored.
  ASSERT_EQ(ParseCommandLine(std::string("mode=REMOTE param=\"1.2.3.4\",,80,\"Name\",u,p,extra") + kTimes, r), 0);
  EXPECT_EQ(r.remote.address, "1.2.3.4");
  EXPECT_EQ(r.remote.port, 80);
  EXPECT_EQ(r.remote.name, "Name");
  StartRequest local;
  ASSERT_EQ(ParseCommandLine(std::string("mode=LOCAL param=abc") + kTimes, local), 0);
  EXPECT_EQ(local.localIndex, 0);  // not a number reads as 0
}

}  // namespace
}  // namespace qv::player
