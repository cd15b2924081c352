#include "mirado/control/control.h"

namespace qv::control {

std::string_view CommandText(int commandId) {
  static constexpr std::string_view kTexts[] = {
      "Cam1 On/Off", "Cam2 On/Off", "Cam3 On/Off", "Cam4 On/Off", "Cam5 On/Off", "Cam6 On/Off",
      "Turn on all camera", "Turn off all camera", "Rotate cameras", "Service Condition - server",
      "Beep/DO mask control", "Disk Manager", "Run player", "Information/Upgrade check/Root Login",
      "Voice connect/disconnect", "Service Condition - camera", "Configuration", "PTZ control interface",
      "Snapshot - save a jpg", "Record Start/Stop"};
  if (commandId == kCmdAbout) return "About";
  if (commandId < kCmdCam1 || commandId > kCmdRecord) return {};
  return kTexts[commandId - kCmdCam1];
}

namespace {

// Placeholder until the main frame lands: a control that shows nothing.
class EmptyControl final : public OvalinkControl {
 public:
  platform::EventQueue<ControlEvent>& Events() override { return events_; }
  MainFrameState State() const override { return {}; }
  bool TakePicture(int, std::vector<uint8_t>&, PictureInfo&) override { return false; }
  void PictureShown(int) override {}
  int CallMethod(std::string_view, const std::vector<MethodArg>&) override { return kNoSuchMethod; }
  void Command(int) override {}
  void CameraCommand(int, int) override {}
  void SelectFrameRate(int) override {}
  void SelectDwellTime(int) override {}
  void ClickCamera(int, bool) override {}
  void Resize(int, int) override {}
  void Destroy() override { events_.Close(); }

 private:
  platform::EventQueue<ControlEvent> events_;
};

}  // namespace

std::unique_ptr<OvalinkControl> OvalinkControl::Create(std::string, std::vector<std::pair<std::string, std::string>>,
                                                       platform::UiSink&, int, int) {
  return std::make_unique<EmptyControl>();
}

}  // namespace qv::control
