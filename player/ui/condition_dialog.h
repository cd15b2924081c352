// The condition dialog: a server and camera (two combo boxes, "Any" first), a time range (two
// date-time controls "MM-dd HH:mm" on the last 24 hours) and the event groups (motion areas
// 1-6, inputs 1-6 open, inputs 1-6 closed), each part used when its check box is on.
#pragma once

#include <QDialog>

#include <array>
#include <ctime>
#include <vector>

#include "player/engine/conditions.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;

namespace qv::player::ui {

class CConditionDlg : public QDialog {
  Q_OBJECT
 public:
  // `sites`: the video servers the source knows (the combos' entries).
  CConditionDlg(QWidget* parent, std::vector<engine::SiteInfo> sites, std::time_t now);
  engine::ConditionChoice choice() const;

  QCheckBox* cameraBox() const { return byCamera_; }
  QCheckBox* timeBox() const { return byTime_; }
  QCheckBox* eventBox() const { return byEvents_; }
  QComboBox* serverCombo() const { return server_; }
  QComboBox* cameraCombo() const { return camera_; }
  // Group 0 motion, 1 inputs open, 2 inputs closed; box 0-5.
  QCheckBox* eventCheck(int group, int box) const { return events_[group][box]; }

 private:
  void FillCameras();

  std::vector<engine::SiteInfo> sites_;
  QCheckBox* byCamera_;
  QComboBox* server_;
  QComboBox* camera_;
  QCheckBox* byTime_;
  QDateTimeEdit* start_;
  QDateTimeEdit* end_;
  QCheckBox* byEvents_;
  std::array<std::array<QCheckBox*, engine::kConditionInputs>, 3> events_{};
};

}  // namespace qv::player::ui
