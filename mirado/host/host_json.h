// What the control host sends to a page: JSON texts for the state, results, questions and tones,
// and binary messages for pictures. The browser side (ovalink.js) reads exactly these shapes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/ui_sink.h"
#include "mirado/control/control.h"
#include "mirado/control/dialog_sink.h"

namespace qv::host {

// {"type":"state","frame":{...}}: everything the page draws, from one snapshot.
std::string StateJson(const control::MainFrameState& state);

// {"type":"created","ok":true|false,"text":...}: the answer to the page's create message.
std::string CreatedJson(bool ok, std::string_view text);

// {"type":"result","id":N,"value":V} or, when the call could not be made, with "error".
std::string ResultJson(int64_t id, int value);
std::string ResultErrorJson(int64_t id, std::string_view error);

// {"type":"error","text":...}: a message of the page was refused.
std::string ErrorJson(std::string_view text);

// {"type":"tone","frequency":Hz,"duration":ms}.
std::string ToneJson(int frequencyHz, int durationMs);

// Questions to the person at the page; `id` comes back in the page's answer.
std::string MessageBoxJson(int64_t id, std::string_view text, std::string_view caption, unsigned style);
std::string LoginJson(int64_t id, const platform::LoginRequest& request);
std::string StreamKeyJson(int64_t id, const platform::StreamKeyRequest& request);
std::string SaveAsJson(int64_t id, const platform::SaveAsRequest& request);
// The page closes the dialog of question `id` (answered elsewhere or given up).
std::string CancelQuestionJson(int64_t id);
// {"type":"dialog","id":N,"kind":...,"title":...,"model":{...}}: one of the control's dialogs
// (control/dialogs.h); `model` is the control's JSON text, embedded as an object.
std::string DialogJson(int64_t id, const control::DialogRequest& request);
// {"type":"closedialog","kind":...}: the dialog of that kind has ended.
std::string CloseDialogJson(std::string_view kind);

// The head of a picture message: byte 0 = 1 (picture), byte 1 = camera, bytes 2-3 = length L
// of the painting info (little-endian), then L bytes of JSON info; the JPEG follows it.
void PictureHead(const control::PictureInfo& info, std::vector<uint8_t>& out);

}  // namespace qv::host
