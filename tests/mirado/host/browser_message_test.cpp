/*
 * ParseBrowserMessage turns one JSON text from the browser page into one of several typed messages
 * (create, call, answer, command, click, select, resize, ack), or into nothing plus an error
 * string. The tests fix the start of the error for each kind of refusal. They also fix the limits
 * on the whole message, on texts, on params and on dialog values, and the list of scripting
 * methods a call may name. Acks are accepted with a single camera or with a list, and both become
 * a camera bitmask.
 */
#include "mirado/host/browser_message.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::host {
namespace {

// One refused input and the text the error must start with; only this prefix is compared.
struct Refused {
  const char* text;
  const char* reason;  // start of the error
};

// Cameras run from 1 to 6, so 0 and 7 are out of range, and a string or 1.5 counts as a missing
// number. Calls are checked against each method's argument count and types: JS_CamOnOff takes two
// whole numbers that fit 16 bits, so 40000 is refused. A call id of -1 is out of range. Create
// params must be non-empty-named pairs, and sizes must be in range. Select knows its lists and
// bounds their indexes. Eight nested arrays inside the object are too deep.
TEST(BrowserMessage, RefusesMalformedAndOutOfRangeMessages) {
  const Refused cases[] = {
      {"", "not JSON"},
      {"{", "not JSON"},
      {"[1]", "not an object"},
      {R"({"kind":"call"})", "missing type"},
      {R"({"type":"shutdown"})", "unknown type"},
      {R"({"type":"ack","camera":0})", "out of range"},
      {R"({"type":"ack","camera":7})", "out of range"},
      {R"({"type":"ack","camera":"1"})", "missing number"},
      {R"({"type":"ack","camera":1.5})", "missing number"},
      {R"({"type":"call","id":1,"method":"JS_Format","args":[]})", "unknown method"},
      {R"({"type":"call","id":1,"method":"JS_CamOnOff","args":[1]})", "wrong number"},
      {R"({"type":"call","id":1,"method":"JS_CamOnOff","args":[1,"on"]})", "argument is not a whole"},
      {R"({"type":"call","id":1,"method":"JS_CamOnOff","args":[40000,1]})", "argument outside 16 bits"},
      {R"({"type":"call","id":1,"method":"JS_OpenPlayerExt","args":[3]})", "argument is not a text"},
      {R"({"type":"call","id":-1,"method":"AboutBox","args":[]})", "out of range"},
      {R"({"type":"create","url":"http://x/","params":[["ServerURL"]],"width":1,"height":1})", "a param is not"},
      {R"({"type":"create","url":"http://x/","params":[["","v"]],"width":1,"height":1})", "bad param name"},
      {R"({"type":"create","url":"http://x/","params":[],"width":99999,"height":1})", "out of range"},
      {R"({"type":"select","list":"volume","index":1})", "unknown list"},
      {R"({"type":"select","list":"rate","index":7})", "out of range"},
      {R"({"type":"answer","id":3,"button":9})", "out of range"},
      {R"({"type":"answer","id":3,"dismissed":"yes"})", "dismissed is not"},
      {R"({"type":"click","camera":2,"double":1})", "double is not"},
      {R"({"type":"ack","camera":1,"x":[[[[[[[[1]]]]]]]]})", "nested too deeply"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseBrowserMessage(c.text, error).has_value()) << c.text;
    // rfind from position 0 can match only at the very start, so this checks that the error begins
    // with the reason.
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.text << " -> " << error;
  }
}

// Each case goes one past a limit: a whole message over kMaxMessageBytes, one param value of
// kMaxTextBytes + 1, and kMaxParams + 1 params. Each case reports its own error text.
TEST(BrowserMessage, RefusesOversizedMessagesAndTexts) {
  std::string error;
  const std::string huge = R"({"type":"ack","camera":1,"pad":")" + std::string(kMaxMessageBytes, 'x') + "\"}";
  EXPECT_FALSE(ParseBrowserMessage(huge, error));
  EXPECT_EQ(error, "too large");

  const std::string longValue = R"({"type":"create","url":"u","width":1,"height":1,"params":[["A",")" +
                                std::string(kMaxTextBytes + 1, 'v') + "\"]]}";
  EXPECT_FALSE(ParseBrowserMessage(longValue, error));
  EXPECT_EQ(error, "param value too long");

  std::string many = R"({"type":"create","url":"u","width":1,"height":1,"params":[)";
  // i runs from 0 to kMaxParams inclusive, which builds kMaxParams + 1 pairs; only the first has
  // no leading comma.
  for (std::size_t i = 0; i <= kMaxParams; ++i) many += std::string(i ? "," : "") + R"(["N","V"])";
  EXPECT_FALSE(ParseBrowserMessage(many + "]}", error));
  EXPECT_EQ(error, "too many params");
}

// Call arguments keep their JSON types as int or string, and negative numbers are allowed. The
// last case shows that brackets inside a string, even after an escaped quote, do not count toward
// the nesting depth.
TEST(BrowserMessage, ParsesEachKind) {
  std::string error;
  auto create = ParseBrowserMessage(
      R"({"type":"create","url":"http://10.0.0.5/live.html","width":640,"height":480,
          "params":[["ServerURL","NULL"],["CamSrc1","true"]]})",
      error);
  ASSERT_TRUE(create) << error;
  const auto& c = std::get<CreateMessage>(*create);
  EXPECT_EQ(c.pageUrl, "http://10.0.0.5/live.html");
  EXPECT_EQ(c.width, 640);
  ASSERT_EQ(c.params.size(), 2u);
  EXPECT_EQ(c.params[1], (std::pair<std::string, std::string>{"CamSrc1", "true"}));

  auto call = ParseBrowserMessage(R"({"type":"call","id":9,"method":"JS_SendPtzCmd","args":[2,"Left",-3]})", error);
  ASSERT_TRUE(call) << error;
  const auto& m = std::get<CallMessage>(*call);
  EXPECT_EQ(m.id, 9);
  EXPECT_EQ(m.method, "JS_SendPtzCmd");
  ASSERT_EQ(m.args.size(), 3u);
  EXPECT_EQ(std::get<int>(m.args[0]), 2);
  EXPECT_EQ(std::get<std::string>(m.args[1]), "Left");
  EXPECT_EQ(std::get<int>(m.args[2]), -3);

  auto answer = ParseBrowserMessage(R"({"type":"answer","id":4,"user":"root","password":"pw","flag":true})", error);
  ASSERT_TRUE(answer) << error;
  EXPECT_EQ(std::get<AnswerMessage>(*answer).user, "root");
  EXPECT_TRUE(std::get<AnswerMessage>(*answer).flag);

  auto command = ParseBrowserMessage(R"({"type":"command","command":59187,"camera":2})", error);
  ASSERT_TRUE(command) << error;
  EXPECT_EQ(std::get<CommandMessage>(*command).camera, 2);

  auto click = ParseBrowserMessage(R"({"type":"click","camera":3,"double":true})", error);
  ASSERT_TRUE(click) << error;
  EXPECT_TRUE(std::get<ClickMessage>(*click).dbl);

  EXPECT_TRUE(ParseBrowserMessage(R"({"type":"select","list":"dwell","index":6})", error)) << error;
  EXPECT_TRUE(ParseBrowserMessage(R"({"type":"resize","width":800,"height":600})", error)) << error;
  // A bracket inside a text is no nesting.
  EXPECT_TRUE(ParseBrowserMessage(R"({"type":"answer","id":1,"path":"[[[[[[[[[[\"]]]"})", error)) << error;
}

// An answer may carry an action text and a values object mapping texts to texts, which is read
// into a map. Values must be an object, each value a text, and each name non-empty and at most
// kMaxValueNameBytes long. The action has the same length limit, and kMaxDialogValues + 1 entries
// are too many.
TEST(BrowserMessage, DialogAnswersCarryAnActionAndTextValues) {
  std::string error;
  auto answer = ParseBrowserMessage(
      R"({"type":"answer","id":7,"action":"press","values":{"button":"far up","weight":"5"}})", error);
  ASSERT_TRUE(answer) << error;
  const auto& a = std::get<AnswerMessage>(*answer);
  EXPECT_EQ(a.action, "press");
  EXPECT_EQ(a.values, (std::map<std::string, std::string>{{"button", "far up"}, {"weight", "5"}}));
  std::string many = R"({"type":"answer","id":1,"values":{)";
  // Builds entries v0, v1 and so on up to kMaxDialogValues + 1 of them; the braces are closed when
  // the case is listed.
  for (std::size_t i = 0; i <= kMaxDialogValues; ++i) many += (i ? ",\"v" : "\"v") + std::to_string(i) + R"(":"x")";
  const std::pair<std::string, std::string> refused[] = {
      {R"({"type":"answer","id":1,"values":["a"]})", "values is not an object"},
      {R"({"type":"answer","id":1,"values":{"weight":5}})", "a value is not a text"},
      {R"({"type":"answer","id":1,"values":{"":"x"}})", "bad value name"},
      {R"({"type":"answer","id":1,"values":{")" + std::string(kMaxValueNameBytes + 1, 'n') + R"(":"x"}})", "bad value name"},
      {R"({"type":"answer","id":1,"action":")" + std::string(kMaxValueNameBytes + 1, 'a') + R"("})", "too long: action"},
      {many + "}}", "too many values"},
  };
  for (const auto& [text, reason] : refused) {
    EXPECT_FALSE(ParseBrowserMessage(text, error)) << text;
    EXPECT_EQ(error, reason) << text;
  }
}

// The names come in a fixed order of 30: JS_SendPtzCmd first, JS_SaveAs at index 28 and AboutBox
// last.
TEST(BrowserMessage, KnowsEveryScriptingMethodOnce) {
  const auto& names = ScriptingMethods();
  ASSERT_EQ(names.size(), 30u);  // 29 methods and the about box
  EXPECT_EQ(names.front(), "JS_SendPtzCmd");
  EXPECT_EQ(names[28], "JS_SaveAs");
  EXPECT_EQ(names.back(), "AboutBox");
}

// Camera n sets bit n-1 of the mask, so [1,3,6] gives 0x01 | 0x04 | 0x20 = 0x25 and [5,2] gives
// 0x12. Key order and whitespace do not matter. Refused forms include cameras outside 1..6, a
// trailing comma, mismatched brackets, an empty list, a seven-entry list with camera 1 twice,
// string entries, and a bare number for cameras.
TEST(BrowserMessage, AcksInTheScriptsOwnFormsAndAnyOtherSpelling) {
  const struct {
    const char* text;
    unsigned cameras;  // 0: refused
  } cases[] = {
      {R"({"type":"ack","camera":1})", 0x01},           {R"({"type":"ack","camera":6})", 0x20},
      {R"({"camera":3,"type":"ack"})", 0x04},           {R"({ "type": "ack", "camera": 4 })", 0x08},
      {R"({"type":"ack","camera":12})", 0},             {R"({"type":"ack","camera":2,})", 0},
      {R"({"type":"ack","camera":2])", 0},             {R"({"type":"ack","camera":-1})", 0},
      {R"({"type":"ack","cameras":[2]})", 0x02},        {R"({"type":"ack","cameras":[1,3,6]})", 0x25},
      {R"({"type":"ack","cameras":[ 5, 2 ]})", 0x12},   {R"({"cameras":[4],"type":"ack"})", 0x08},
      {R"({"type":"ack","cameras":[]})", 0},            {R"({"type":"ack","cameras":[7]})", 0},
      {R"({"type":"ack","cameras":[1,,2]})", 0},        {R"({"type":"ack","cameras":[12]})", 0},
      {R"({"type":"ack","cameras":[1,2,3,4,5,6,1]})", 0}, {R"({"type":"ack","cameras":["1"]})", 0},
      {R"({"type":"ack","cameras":[1,2})", 0},          {R"({"type":"ack","cameras":3})", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto m = ParseBrowserMessage(c.text, error);
    // A zero mask marks a row that must be refused; the error text is not checked for these rows.
    if (!c.cameras) {
      EXPECT_FALSE(m) << c.text;
      continue;
    }
    ASSERT_TRUE(m) << c.text << ": " << error;
    ASSERT_TRUE(std::holds_alternative<AckMessage>(*m)) << c.text;
    EXPECT_EQ(std::get<AckMessage>(*m).cameras, c.cameras) << c.text;
  }
}

}  // namespace
}  // namespace qv::host
