// The live-view control as one object: the control with its properties and scripting methods,
// its main frame (toolbars, status bar, layout, rotation) and the camera windows of its
// session. A front end (the control host, a headless runner, tests) reaches it only through
// this interface: it reads snapshots of what to draw, takes pictures, calls methods and
// commands, and waits on the event queue to learn that something changed.
//
// Threads: every public member is thread-safe. The control runs its own thread (the control's
// user-interface thread): methods, commands, rotation steps and camera-state messages are
// carried out there one at a time, so CallMethod and Command block their caller until done.
// Message boxes and dialogs go to the UiSink from the control's thread and block it until
// answered; State() and TakePicture() never wait for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/platform/event_queue.h"
#include "common/platform/ui_sink.h"
#include "mirado/control/face_picture.h"

namespace qv::control {

// Identifiers of the buttons and commands: the numbers of the strings that name them (their
// tooltips). Server toolbar first, then the camera toolbar of each camera window.
enum CommandId : int {
  kCmdCam1 = 59168,  // "Cam1 On/Off" ... kCmdCam1 + 5 = "Cam6 On/Off"
  kCmdAllOn = 59174,         // "Turn on all camera"
  kCmdAllOff = 59175,        // "Turn off all camera"
  kCmdRotate = 59176,        // "Rotate cameras"
  kCmdServiceServer = 59177, // "Service Condition - server"
  kCmdBeepDoMask = 59178,    // "Beep/DO mask control"
  kCmdDiskManager = 59179,   // "Disk Manager"
  kCmdPlayer = 59180,        // "Run player"
  kCmdInfo = 59181,          // "Information/Upgrade check/Root Login"
  kCmdVoice = 59182,         // "Voice connect/disconnect"
  kCmdServiceCamera = 59183, // "Service Condition - camera"   (camera toolbar)
  kCmdConfiguration = 59184, // "Configuration"                (camera toolbar)
  kCmdPtz = 59185,           // "PTZ control interface"        (camera toolbar)
  kCmdSnapshot = 59186,      // "Snapshot - save a jpg"        (camera toolbar)
  kCmdRecord = 59187,        // "Record Start/Stop"            (camera toolbar)
  kCmdAbout = 57664,         // the about box (context menu)
};

// The tooltip text of a command ("" for an unknown one).
std::string_view CommandText(int commandId);

struct ButtonState {
  int id = 0;            // a CommandId
  std::string tooltip;   // CommandText(id)
  bool visible = true;
  bool enabled = true;
  bool checked = false;  // pressed image (rotation running, recording on)
};

// One pane of the server status bar.
struct PaneState {
  std::string name;  // "cam1" ... "cam6", "beep", "do"
  std::string text;  // "CAM1 STATUS", "<Monitoring CAM1>", "BEEP STATUS", "DO STATUS" ...
  std::string icon;  // bitmap name: "IDB_STATE_CAM1", "IDB_STATE_PUMPING_2", "IDB_STATE_BEEPOFF"; "" = text pane
};

// Where the capture time is drawn into a camera's picture.
enum class TimePosition : int { None = 0, TopLeft = 1, TopRight = 2, BottomLeft = 3, BottomRight = 4 };

// How the face paints one picture (all in picture pixels, after line doubling or halving).
struct PictureInfo {
  int camera = 0;            // 1..6
  int jpegWidth = 0;         // size of the JPEG as received
  int jpegHeight = 0;
  int width = 0;             // size of the picture as painted before stretching to the window
  int height = 0;
  bool doubleLines = false;  // a single field (704 x 240/288): draw every line twice
  bool oneField = false;     // a full frame in a smaller window: copy each even line over the next odd one
  bool halveWidth = false;   // 352 x 112/144 with a time display: squeezed to 176 wide
  bool mirrorH = false;      // mirror left to right
  bool mirrorV = false;      // mirror upside down
  TimePosition timePosition = TimePosition::None;
  std::string timeText;      // "JUL 05,2003 14:03:09.520" (25 characters) when a position is set
  int timeX = 0;             // top-left corner of the time text
  int timeY = 0;
  uint64_t sequence = 0;     // counts the camera's pictures handed out
};

struct CameraViewState {
  int camera = 0;            // 1..6
  bool on = false;
  int x = 0, y = 0, width = 0, height = 0;  // inside the session area (MainFrameState)
  std::string title;         // camera name
  bool toolbarVisible = false;
  bool statusVisible = false;
  std::string statusName;    // left pane of the status line: the camera name
  std::string statusRate;    // right pane: "0.5 kbps", " 25 fps", "30+ fps" ...
  std::string statusSize;    // "12.34 KB/frame" once known, else ""
  std::vector<ButtonState> buttons;  // camera toolbar
  bool recording = false;
  std::string lastSnapshot;  // native path of the newest snapshot saved, "" before the first
  bool mirrorH = false, mirrorV = false;
  TimePosition timePosition = TimePosition::None;
};

// Creation and session state of the control.
enum class SessionPhase : int {
  Starting = 0,  // the session is being started (server information, login)
  Running = 1,
  Failed = 2,    // the session could not start: the frame stays empty
  Stopped = 3,   // Destroy ran
};

struct MainFrameState {
  int width = 0, height = 0;           // the control's size
  uint32_t background = 0xFFFFFF;      // 0xRRGGBB: white, or black for any other `BgColor`
  bool border = true;
  bool menuEnabled = true;
  bool serverToolbarVisible = true;
  bool statusBarVisible = true;
  int sessionX = 0, sessionY = 0, sessionWidth = 0, sessionHeight = 0;  // the camera area
  std::vector<ButtonState> toolbar;    // server toolbar
  std::vector<std::string> frameRates; // frame-rate list: "fastest", "15 fps" ...
  int frameRateChoice = 0;
  std::vector<std::string> dwellTimes; // "1 sec" ... "15 sec"
  int dwellChoice = 2;
  std::vector<PaneState> panes;
  std::vector<CameraViewState> cameras;  // one per camera of the server
  int singleCamera = 0;                // 1..6 while the single-camera view is on, else 0
  bool rotating = false;
  SessionPhase phase = SessionPhase::Starting;
  std::string serverName;
  uint64_t revision = 0;               // grows with every change
  int freeFrameBuffers = 0;            // of the session's 40 frame buffers (0 without a session)
};

// Events posted by the control for its face (from any of its threads).
struct StateChanged {};               // call State() for the new snapshot
struct PictureReady { int camera; };  // call TakePicture(camera); it may find none
struct Tone { int frequencyHz; int durationMs; };
using ControlEvent = std::variant<StateChanged, PictureReady, Tone>;

// One argument of a scripting method: a 16-bit number (given as int) or a text.
using MethodArg = std::variant<int, std::string>;

// Result of CallMethod for a name that is no method of the control.
inline constexpr int kNoSuchMethod = -100;
// Result of CallMethod with arguments of the wrong number or kind.
inline constexpr int kBadArguments = -101;

class OvalinkControl {
 public:
  // Creates the control: finds the server address from the `ServerURL` param and `pageUrl` (the
  // page's location.href), copies the params (names compared without regard to case; unknown
  // ones ignored) and starts the main frame and its session on the control's thread. Returns
  // null when no server address can be found (the page shows nothing). `ui` must outlive the
  // control. Does not wait for the session: State().phase tells.
  static std::unique_ptr<OvalinkControl> Create(std::string pageUrl,
                                                std::vector<std::pair<std::string, std::string>> params,
                                                platform::UiSink& ui, int width = 640, int height = 480);

  virtual ~OvalinkControl() = default;  // Destroy()

  // The face's event queue. Closed by Destroy.
  virtual platform::EventQueue<ControlEvent>& Events() = 0;
  // A copy of what to draw now.
  virtual MainFrameState State() const = 0;
  // The newest picture of `camera` (1..6) not yet taken: the complete JPEG (tables restored)
  // moved into `picture` with the frame buffer that holds it (see FacePicture: release it once
  // written; it may outlive the control) and how to paint it into `info`. False when there is
  // none. After a picture is taken the camera hands out no newer one until PictureShown.
  virtual bool TakePicture(int camera, FacePicture& picture, PictureInfo& info) = 0;
  // The same, copied into `jpeg` (its storage reused); the frame buffer goes back at once.
  bool TakePicture(int camera, std::vector<uint8_t>& jpeg, PictureInfo& info) {
    FacePicture picture;
    if (!TakePicture(camera, picture, info)) return false;
    picture.CopyTo(jpeg);
    return true;
  }
  // The face has painted the picture it took of `camera`. A picture that came in the meantime
  // is announced at once with PictureReady.
  virtual void PictureShown(int camera) = 0;
  // A scripting method (JS_SendPtzCmd ... JS_SaveAs, AboutBox; names compared exactly) with its
  // arguments; returns the method's result, kNoSuchMethod or kBadArguments. Blocks until done;
  // never call it from the thread that answers the UiSink.
  virtual int CallMethod(std::string_view name, const std::vector<MethodArg>& args) = 0;
  // A server toolbar button or context-menu command (CommandId); blocks until done.
  virtual void Command(int commandId) = 0;
  // A camera toolbar button of camera 1..6; blocks until done.
  virtual void CameraCommand(int camera, int commandId) = 0;
  // The frame-rate and dwell-time lists of the server toolbar: entry chosen.
  virtual void SelectFrameRate(int entry) = 0;
  virtual void SelectDwellTime(int entry) = 0;
  // A click in a camera window (1..6): a double click toggles the single-camera view.
  virtual void ClickCamera(int camera, bool doubleClick) = 0;
  // The control's new size (negative counts as 0); lays the windows out again.
  virtual void Resize(int width, int height) = 0;
  // The stop sequence: rotation and timers, the session and its threads. Idempotent; the event
  // queue is closed afterwards.
  virtual void Destroy() = 0;
};

}  // namespace qv::control
