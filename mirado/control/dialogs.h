// The control's dialogs as loops over the DialogSink: what each shows (its model) and what each
// action of the user does, on the device code and the recording store. The face only draws
// them. Kinds, titles and the model keys below are the contract with the face (ovalink.js).
//
// Threads: the control's thread; each call blocks until the dialog ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirado/control/dialog_sink.h"
#include "mirado/record/condition.h"

namespace qv::control {

class CQuvaMainFrame;

inline constexpr std::string_view kTitlePtz = "PTZ weight";
inline constexpr std::string_view kTitleMask = "Beep/Relay output mask control";
inline constexpr std::string_view kTitleRoot = "Are you root?";
inline constexpr std::string_view kTitleDisk = "Disk Manager";
inline constexpr std::string_view kTitleCondition = "Condition";
inline constexpr std::string_view kTitleServer = "Server settings";

// The pages of the two property sheets, by their titles.
inline constexpr std::string_view kPageInfo = "Info";
inline constexpr std::string_view kPageRelay = "Relay output alarm condition";
inline constexpr std::string_view kPageBeep = "Beep Alarm Condition";
inline constexpr std::string_view kPageDisplay = "Image Display Control";
inline constexpr std::string_view kPageRecord = "Record Condition";
inline constexpr std::string_view kPageMotion = "Motion Detection Area Selection";
inline constexpr std::string_view kPagePtz = "PTZ weight";
inline constexpr std::string_view kPageVideo = "Video Settings";

class CControlDialogs {
 public:
  // `frame` is running (its session, device side and recorder as they are).
  explicit CControlDialogs(CQuvaMainFrame& frame) : frame_(frame) {}

  // The PTZ pad of camera number `camera`: keypad presses go to the head at once; "OK" keeps
  // the slider and its range. 1 after OK, 0 otherwise.
  int Ptz(int camera);
  // The mask dialog: 1 after OK stored the mask, 0 otherwise.
  int Mask();
  // The root login: the "Are you root?" dialog on servers below 0x300, the login dialog on newer
  // ones. True when the control is root afterwards.
  bool RootLogin();
  // The Disk Manager: 1 after a confirmed change was applied, 0 otherwise.
  int DiskManager();
  // The server's property sheet: 1 after OK, 0 after Cancel.
  int ServerSheet();
  // Camera number `camera`'s property sheet opened at `page`: 1 after OK, 0 after Cancel.
  int CameraSheet(int camera, std::string_view page);
  // The "Condition" dialog on `start`: the edited record after OK, nullopt after Cancel.
  std::optional<record::CQvCondition> Condition(const record::CQvCondition& start);

 private:
  CQuvaMainFrame& frame_;
};

}  // namespace qv::control
