/*
 * Turns one WebSocket text from a page into a BrowserMessage or a short reason. Picture
 * acknowledgements in the page's exact forms are read by ParseAck without JSON. Everything else is
 * size-checked, scanned by Nesting, parsed by nlohmann::json without exceptions, and handed by its
 * "type" to one parser per message kind. Each parser emplaces its alternative into the variant and
 * fills it through GetInt and GetText, which check kind and range and put a reason into `error`
 * through Fail. Scripting calls are matched by name against kMethods, which also fixes each call's
 * argument count and kinds.
 */
#include "mirado/host/browser_message.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace qv::host {
namespace {

using nlohmann::json;

// The argument kinds of each method: 'i' a 16-bit number, 's' a text.
struct MethodSignature {
  std::string_view name;
  std::string_view args;
};

// Names must match exactly, and the length of args is the exact argument count: JS_SendPtzCmd
// takes a number, a text and a number, while JS_OpenDiskManager takes none.
constexpr MethodSignature kMethods[] = {
    {"JS_SendPtzCmd", "isi"},   {"JS_CamOnOff", "ii"},        {"JS_InitPtzDevice", "i"},
    {"JS_OpenDiskManager", ""}, {"JS_OpenServerCfg", ""},     {"JS_OpenBeepDoMaskCtrl", ""},
    {"JS_OpenPlayer", ""},      {"JS_OpenCameraCfg", "i"},    {"JS_Record", "i"},
    {"JS_Snapshot", "i"},       {"JS_OpenInfoDlg", ""},       {"JS_OpenCameraPTZ", "i"},
    {"JS_OpenCameraAux", "i"},  {"JS_VoiceConnect", ""},      {"JS_RotateCamera", ""},
    {"JS_GetCurSpkVol", ""},    {"JS_SetCurSpkVol", ""},      {"JS_GetMaxSpkVol", ""},
    {"JS_GetCurMicVol", ""},    {"JS_SetCurMicVol", ""},      {"JS_GetMaxMicVol", ""},
    {"JS_GetDwellTime", ""},    {"JS_SetDwellTime", ""},      {"JS_GetFrameInterval", ""},
    {"JS_SetFrameInterval", "i"}, {"JS_OpenPlayerExt", "s"},  {"JS_RotateStart", ""},
    {"JS_RotateStop", ""},      {"JS_SaveAs", "i"},           {"AboutBox", ""},
};

// Nesting depth of arrays and objects, counted outside strings; parsing deeper input is refused
// before the JSON parser sees it.
int Nesting(std::string_view text) {
  // Closing brackets lower depth without checking balance; only the deepest level reached is
  // returned, so [[{}]] gives 3 and malformed bracket orders are left to the JSON parser.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    // A backslash inside a string skips the next character, so an escaped quote does not end the
    // string and brackets after it are still not counted.
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Returns false so a caller can write return Fail(...); ParseBrowserMessage pairs it with nullopt
// through the comma operator.
bool Fail(std::string& error, std::string reason) {
  error = std::move(reason);
  return false;
}

bool GetInt(const json& j, const char* key, int64_t lo, int64_t hi, int64_t& out, std::string& error) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return Fail(error, std::string("missing number: ") + key);
  // Unsigned values above INT64_MAX are capped there and then fail the range check, so
  // 18446744073709551615 reports out of range rather than wrapping negative. Numbers written with
  // a fraction or exponent are not integers and count as missing.
  const int64_t v = it->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX))
                                             : it->get<int64_t>();
  if (v < lo || v > hi) return Fail(error, std::string("out of range: ") + key);
  out = v;
  return true;
}

bool GetInt(const json& j, const char* key, int lo, int hi, int& out, std::string& error) {
  int64_t v = 0;
  if (!GetInt(j, key, int64_t{lo}, int64_t{hi}, v, error)) return false;
  // The range check has already kept v within lo..hi, both ints, so the conversion keeps its
  // value.
  out = static_cast<int>(v);
  return true;
}

bool GetText(const json& j, const char* key, std::size_t limit, std::string& out, std::string& error,
             bool optional = false) {
  const auto it = j.find(key);
  // An absent optional key leaves `out` unchanged; a present key of the wrong kind fails even when
  // optional.
  if (it == j.end() && optional) return true;
  if (it == j.end() || !it->is_string()) return Fail(error, std::string("missing text: ") + key);
  const auto& s = it->get_ref<const std::string&>();
  // The limit counts UTF-8 bytes, not characters.
  if (s.size() > limit) return Fail(error, std::string("too long: ") + key);
  out = s;
  return true;
}

constexpr int64_t kMaxId = (int64_t{1} << 53);  // exact in a JavaScript number

bool ParseCreate(const json& j, CreateMessage& m, std::string& error) {
  if (!GetText(j, "url", kMaxTextBytes, m.pageUrl, error)) return false;
  if (!GetInt(j, "width", 0, kMaxFrameSide, m.width, error)) return false;
  if (!GetInt(j, "height", 0, kMaxFrameSide, m.height, error)) return false;
  const auto it = j.find("params");
  // Params keep document order and any duplicates; each name must be 1..64 bytes and each value at
  // most 2048.
  if (it == j.end() || !it->is_array()) return Fail(error, "missing list: params");
  if (it->size() > kMaxParams) return Fail(error, "too many params");
  for (const json& p : *it) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
      return Fail(error, "a param is not a [name, value] pair");
    const auto& name = p[0].get_ref<const std::string&>();
    const auto& value = p[1].get_ref<const std::string&>();
    if (name.empty() || name.size() > kMaxParamNameBytes) return Fail(error, "bad param name");
    if (value.size() > kMaxTextBytes) return Fail(error, "param value too long");
    m.params.emplace_back(name, value);
  }
  return true;
}

bool ParseCall(const json& j, CallMessage& m, std::string& error) {
  if (!GetInt(j, "id", int64_t{0}, kMaxId, m.id, error)) return false;
  if (!GetText(j, "method", 64, m.method, error)) return false;
  const auto sig = std::find_if(std::begin(kMethods), std::end(kMethods),
                                [&](const MethodSignature& s) { return s.name == m.method; });
  if (sig == std::end(kMethods)) return Fail(error, "unknown method");
  const auto it = j.find("args");
  if (it == j.end() || !it->is_array()) return Fail(error, "missing list: args");
  // The count must equal the signature exactly, so JS_SendPtzCmd with two arguments fails here
  // before any argument is read.
  if (it->size() != sig->args.size()) return Fail(error, "wrong number of arguments");
  for (std::size_t i = 0; i < sig->args.size(); ++i) {
    const json& a = (*it)[i];
    if (sig->args[i] == 'i') {
      if (!a.is_number_integer()) return Fail(error, "argument is not a whole number");
      const int64_t v = a.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(a.get<uint64_t>(), INT64_MAX))
                                               : a.get<int64_t>();
      // Numbers are held to -32768..32767, so 40000 fails; capped unsigned values fail here too.
      if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        return Fail(error, "argument outside 16 bits");
      // Arguments are stored in signature order: an int for 'i' and a string for 's'.
      m.args.emplace_back(static_cast<int>(v));
    } else {
      if (!a.is_string() || a.get_ref<const std::string&>().size() > kMaxTextBytes)
        return Fail(error, "argument is not a text");
      m.args.emplace_back(a.get<std::string>());
    }
  }
  return true;
}

// The fields of a dialog answer: an object of at most kMaxDialogValues texts with short names.
bool ParseValues(const json& j, std::map<std::string, std::string>& out, std::string& error) {
  const auto it = j.find("values");
  // An absent values object is accepted and leaves the map empty.
  if (it == j.end()) return true;
  if (!it->is_object()) return Fail(error, "values is not an object");
  if (it->size() > kMaxDialogValues) return Fail(error, "too many values");
  for (const auto& [name, value] : it->items()) {
    if (name.empty() || name.size() > kMaxValueNameBytes) return Fail(error, "bad value name");
    if (!value.is_string() || value.get_ref<const std::string&>().size() > kMaxTextBytes)
      return Fail(error, "a value is not a text");
    out[name] = value.get<std::string>();
  }
  return true;
}

bool ParseAnswer(const json& j, AnswerMessage& m, std::string& error) {
  if (!GetInt(j, "id", int64_t{0}, kMaxId, m.id, error)) return false;
  if (const auto it = j.find("dismissed"); it != j.end()) {
    if (!it->is_boolean()) return Fail(error, "dismissed is not a truth value");
    m.dismissed = it->get<bool>();
  }
  // button is read only when present and must then be 1..7; when absent it stays 0.
  if (j.contains("button") && !GetInt(j, "button", 1, 7, m.button, error)) return false;
  // These four texts are optional and share the 2048-byte limit; any of them present as a non-text
  // fails the whole message.
  for (auto [key, out] : {std::pair{"user", &m.user}, {"password", &m.password}, {"key", &m.key}, {"path", &m.path}})
    if (!GetText(j, key, kMaxTextBytes, *out, error, true)) return false;
  if (const auto it = j.find("flag"); it != j.end()) {
    if (!it->is_boolean()) return Fail(error, "flag is not a truth value");
    m.flag = it->get<bool>();
  }
  // The action name is held to the 32-byte name limit rather than the text limit.
  if (!GetText(j, "action", kMaxValueNameBytes, m.action, error, true)) return false;
  return ParseValues(j, m.values, error);
}

bool ParseAckBody(const json& j, AckMessage& m, std::string& error) {
  const auto it = j.find("cameras");
  // Without a cameras list, the single-camera form is required: camera 3 gives 1 << 2 = 4.
  if (it == j.end()) {
    int camera = 0;
    if (!GetInt(j, "camera", 1, 6, camera, error)) return false;
    m.cameras = 1u << (camera - 1);
    return true;
  }
  // A list gives a set: [1, 3] gives 0b101 = 5, and a repeated camera sets its bit again. An empty
  // list is refused, so the mask is never 0.
  if (!it->is_array() || it->empty() || it->size() > 6) return Fail(error, "cameras: a list of 1 to 6 cameras");
  for (const auto& c : *it) {
    if (!c.is_number_integer() || c.get<int64_t>() < 1 || c.get<int64_t>() > 6) return Fail(error, "out of range: cameras");
    m.cameras |= 1u << (c.get<int>() - 1);
  }
  return true;
}

bool ParseBody(const json& j, const std::string& type, BrowserMessage& out, std::string& error) {
  // Each branch emplaces its alternative before parsing, so on failure `out` holds a partly filled
  // message, which ParseBrowserMessage drops by returning nullopt.
  if (type == "create") return ParseCreate(j, out.emplace<CreateMessage>(), error);
  if (type == "call") return ParseCall(j, out.emplace<CallMessage>(), error);
  if (type == "answer") return ParseAnswer(j, out.emplace<AnswerMessage>(), error);
  if (type == "ack") return ParseAckBody(j, out.emplace<AckMessage>(), error);
  if (type == "command") {
    auto& m = out.emplace<CommandMessage>();
    if (!GetInt(j, "command", 0, 0xFFFF, m.command, error)) return false;
    // The camera is optional and stays 0 when absent; when present it must be 0..6.
    return !j.contains("camera") || GetInt(j, "camera", 0, 6, m.camera, error);
  }
  if (type == "select") {
    auto& m = out.emplace<SelectMessage>();
    if (!GetText(j, "list", 8, m.list, error)) return false;
    if (m.list != "rate" && m.list != "dwell") return Fail(error, "unknown list");
    return GetInt(j, "index", 0, 6, m.index, error);
  }
  if (type == "click") {
    auto& m = out.emplace<ClickMessage>();
    if (!GetInt(j, "camera", 1, 6, m.camera, error)) return false;
    const auto it = j.find("double");
    if (it != j.end() && !it->is_boolean()) return Fail(error, "double is not a truth value");
    // An absent double counts as a single click.
    m.dbl = it != j.end() && it->get<bool>();
    return true;
  }
  if (type == "resize") {
    auto& m = out.emplace<ResizeMessage>();
    return GetInt(j, "width", 0, kMaxFrameSide, m.width, error) &&
           GetInt(j, "height", 0, kMaxFrameSide, m.height, error);
  }
  return Fail(error, "unknown type");
}

}  // namespace

const std::vector<std::string_view>& ScriptingMethods() {
  // Built once from kMethods in table order; C++ runs this initialisation once even with
  // concurrent callers, and the views point at string literals that last the whole program.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const auto& m : kMethods) v.push_back(m.name);
    return v;
  }();
  return names;
}

namespace {

// The page's acknowledgements of painted pictures, as its script writes them: one camera, or
// the cameras painted since its last message. They come with every picture, so these exact
// forms are read without building a JSON object. Any other spelling goes through the full
// parser.
std::optional<BrowserMessage> ParseAck(std::string_view text) {
  constexpr std::string_view kOne = R"({"type":"ack","camera":)";
  constexpr std::string_view kSome = R"({"type":"ack","cameras":[)";
  // Maps '1'..'6' to bits 0..5 and any other character to 0, which callers treat as a refusal.
  auto camera = [](char c) { return c >= '1' && c <= '6' ? 1u << (c - '1') : 0u; };
  if (text.starts_with(kOne)) {
    // The text must be the prefix, one digit and a closing brace, so {"type":"ack","camera":4}
    // gives bit 8. A longer number or added spaces return nullopt and go on to the full parser.
    if (text.size() != kOne.size() + 2 || text.back() != '}') return std::nullopt;
    const unsigned bit = camera(text[kOne.size()]);
    return bit ? std::optional<BrowserMessage>(AckMessage{bit}) : std::nullopt;
  }
  if (!text.starts_with(kSome) || !text.ends_with("]}")) return std::nullopt;
  // Digits 1-6 separated by commas.
  const std::string_view list = text.substr(kSome.size(), text.size() - kSome.size() - 2);
  // An odd length of at most 11 allows one to six digits: "1,2,3,4,5,6" is 11 characters. An empty
  // list has length 0 and goes on to the full parser.
  if (list.size() % 2 == 0 || list.size() > 11) return std::nullopt;
  unsigned bits = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i % 2 == 1) {
      if (list[i] != ',') return std::nullopt;
    } else if (const unsigned bit = camera(list[i])) {
      bits |= bit;
    } else {
      return std::nullopt;
    }
  }
  // Repeated digits just set the same bit again, so "2,2" gives 2.
  return BrowserMessage(AckMessage{bits});
}

}  // namespace

std::optional<BrowserMessage> ParseBrowserMessage(std::string_view text, std::string& error) {
  // Acks are tried before the size and nesting checks because the fast forms are short; a nullopt
  // here leaves `error` untouched and falls through to the full parse.
  if (auto ack = ParseAck(text)) return ack;
  if (text.size() > kMaxMessageBytes) return Fail(error, "too large"), std::nullopt;
  // The size check comes first so this scan is bounded, and the nesting check runs before parse so
  // deep input never reaches the parser.
  if (Nesting(text) > kMaxNesting) return Fail(error, "nested too deeply"), std::nullopt;
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Fail(error, "not JSON"), std::nullopt;
  if (!j.is_object()) return Fail(error, "not an object"), std::nullopt;
  const auto type = j.find("type");
  if (type == j.end() || !type->is_string()) return Fail(error, "missing type"), std::nullopt;
  BrowserMessage out;
  // A failing body parser has already set `error`.
  if (!ParseBody(j, type->get<std::string>(), out, error)) return std::nullopt;
  return out;
}

}  // namespace qv::host
