// COvalinkCtrl: the control object a page places on itself. It holds the property texts, runs
// the creation sequence (the page's address stands in for the hosting browser's location) and
// answers the scripting methods by forwarding them to the main frame, the session and the
// camera windows, with the documented result codes.
//
// Threads: the control's thread only (OvalinkControl serialises every call onto it).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirado/control/control.h"
#include "mirado/control/main_frame.h"
#include "mirado/control/properties.h"
#include "mirado/control/snapshot.h"

namespace qv::control {

inline constexpr std::string_view kProgramId = "OVALINK.OvalinkCtrl.1";
inline constexpr std::string_view kPropPageProgramId = "OVALINK.OvalinkPropPage.1";
inline constexpr std::string_view kMsgUnderConstruction =
    "Underconstruction.\n\nPlease check if there is new one \nthrought Upgrade check";  // 59195

// Results of the scripting methods.
inline constexpr int kResultNotEnabled = -1;
inline constexpr int kResultBadCamera = -2;

// The server address of a page: FindServerAddress of the `ServerURL` property and the page's
// location, with the user's proxy setting. nullopt (the control is not created) when there is
// none or it is empty.
std::optional<std::string> ControlServerAddress(const ControlProperties& props, std::string_view pageUrl);

class COvalinkCtrl {
 public:
  // Copies the params (unknown names are ignored). The frame is not created yet.
  COvalinkCtrl(std::string pageUrl, const std::vector<std::pair<std::string, std::string>>& params);

  // The creation sequence up to the server address: false when the control cannot be created.
  bool FindAddress();
  // Creates the main frame and its session (blocking: server queries and dialogs).
  void CreateFrame(MainFrameEnv env, int width, int height);
  void Destroy();

  // A scripting method by name with its arguments: the method's result, kNoSuchMethod or
  // kBadArguments.
  int Invoke(std::string_view name, const std::vector<MethodArg>& args);
  // A toolbar or menu command, a camera toolbar command.
  void Command(int commandId);
  void CameraCommand(int camera, int commandId);

  const ControlProperties& properties() const { return props_; }
  const std::string& serverAddress() const { return serverAddress_; }
  CQuvaMainFrame* frame() const { return frame_.get(); }

  // The methods, by their names (camera numbers 1..camera count).
  int JS_SendPtzCmd(int camera, std::string_view command, int weight);
  int JS_CamOnOff(int camera, int on);
  int JS_InitPtzDevice(int camera);
  int JS_OpenDiskManager();
  int JS_OpenServerCfg();
  int JS_OpenBeepDoMaskCtrl();
  int JS_OpenPlayer();
  int JS_OpenCameraCfg(int camera);
  int JS_Record(int camera);
  int JS_Snapshot(int camera);
  int JS_OpenInfoDlg();
  int JS_OpenCameraPTZ(int camera);
  int JS_OpenCameraAux(int camera);
  int JS_VoiceConnect();
  int JS_RotateCamera();
  int UnderConstruction();  // JS_GetCurSpkVol ... JS_SetDwellTime
  int JS_GetFrameInterval();
  int JS_SetFrameInterval(int pause);
  int JS_OpenPlayerExt(std::string_view folder);
  int JS_RotateStart();
  int JS_RotateStop();
  int JS_SaveAs(int camera);
  int AboutBox();

 private:
  bool CameraInRange(int camera) const;
  uint32_t Mask() const;
  int Snapshot(int camera, bool saveAs);
  void NotAvailable(std::string_view what);

  std::string pageUrl_;
  ControlProperties props_;
  std::string serverAddress_;
  std::unique_ptr<CQuvaMainFrame> frame_;
};

}  // namespace qv::control
