/*
 * Builds the condition dialog from the given sites and reads it back as an
 * engine::ConditionChoice. The server combo's item data hold site ids, with -1 for Any, and each
 * change of its index refills the camera combo through FillCameras. choice() collects every
 * control's state whether or not its check box is on, and passes the three check-box flags along
 * with it.
 */
#include "player/ui/condition_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::player::ui {

CConditionDlg::CConditionDlg(QWidget* parent, std::vector<engine::SiteInfo> sites, std::time_t now)
    : QDialog(parent), sites_(std::move(sites)) {
  setWindowTitle("Search Condition");
  auto* layout = new QVBoxLayout(this);

  byCamera_ = new QCheckBox("Server / Camera", this);
  server_ = new QComboBox(this);
  server_->setAccessibleName("Server");
  camera_ = new QComboBox(this);
  camera_->setAccessibleName("Camera");
  server_->addItem("Any", -1);
  for (const engine::SiteInfo& s : sites_)
    server_->addItem(QString::fromStdString(s.name.empty() ? "S" + std::to_string(s.siteId) : s.name), s.siteId);
  auto* cameraRow = new QHBoxLayout;
  cameraRow->addWidget(byCamera_);
  cameraRow->addWidget(server_);
  cameraRow->addWidget(camera_);
  layout->addLayout(cameraRow);

  byTime_ = new QCheckBox("Time", this);
  // The start edit opens 86400 seconds before now, so the pair covers the last 24 hours.
  start_ = new QDateTimeEdit(QDateTime::fromSecsSinceEpoch(now - 86400), this);
  end_ = new QDateTimeEdit(QDateTime::fromSecsSinceEpoch(now), this);
  for (QDateTimeEdit* e : {start_, end_}) e->setDisplayFormat("MM-dd HH:mm");
  start_->setAccessibleName("Start time");
  end_->setAccessibleName("End time");
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(byTime_);
  timeRow->addWidget(start_);
  timeRow->addWidget(new QLabel("~", this));
  timeRow->addWidget(end_);
  layout->addLayout(timeRow);

  byEvents_ = new QCheckBox("Event", this);
  layout->addWidget(byEvents_);
  auto* grid = new QGridLayout;
  const char* groups[] = {"Motion", "DI Open", "DI Close"};
  const char* prefixes[] = {"M", "Di", "Di"};
  for (int g = 0; g < 3; ++g) {
    grid->addWidget(new QLabel(groups[g], this), g, 0);
    for (int b = 0; b < engine::kConditionInputs; ++b) {
      // The two input groups share the prefix "Di", so only their accessible names, which carry
      // the group name, tell them apart.
      auto* box = new QCheckBox(QString("%1%2").arg(prefixes[g]).arg(b + 1), this);
      box->setAccessibleName(QString("%1 %2").arg(groups[g]).arg(b + 1));
      events_[g][b] = box;
      grid->addWidget(box, g, b + 1);
    }
  }
  layout->addLayout(grid);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The first entries were added before this connection, so no index change has reached
  // FillCameras yet, and it is called once by hand below.
  connect(server_, &QComboBox::currentIndexChanged, this, &CConditionDlg::FillCameras);
  FillCameras();
}

void CConditionDlg::FillCameras() {
  camera_->clear();
  const int siteId = server_->currentData().toInt();
  const engine::SiteInfo* site = nullptr;
  // The last site with a matching id wins. Any (-1) matches no site unless one has that id, so
  // CameraChoices then receives nullptr.
  for (const engine::SiteInfo& s : sites_)
    if (s.siteId == siteId) site = &s;
  for (const engine::CameraChoice& c : engine::CameraChoices(site)) camera_->addItem(QString::fromStdString(c.text), c.number);
}

engine::ConditionChoice CConditionDlg::choice() const {
  engine::ConditionChoice c;
  c.byCamera = byCamera_->isChecked();
  c.server = server_->currentData().toInt();
  c.camera = camera_->currentData().toInt();
  c.byTime = byTime_->isChecked();
  // Both times are read as seconds since the epoch, whatever the byTime box says.
  c.start = start_->dateTime().toSecsSinceEpoch();
  c.end = end_->dateTime().toSecsSinceEpoch();
  c.byEvents = byEvents_->isChecked();
  for (int b = 0; b < engine::kConditionInputs; ++b) {
    c.motion[b] = events_[0][b]->isChecked();
    c.open[b] = events_[1][b]->isChecked();
    c.closed[b] = events_[2][b]->isChecked();
  }
  return c;
}

}  // namespace qv::player::ui
