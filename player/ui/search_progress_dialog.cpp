/*
 * Shows a running search's status and hit count over an endless busy bar. Cancel sets a shared
 * atomic flag that the worker reads; the dialog never closes itself here.
 */
#include "player/ui/search_progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::player::ui {

CSearchProgressDlg::CSearchProgressDlg(QWidget* parent, std::function<bool()> confirmCancel,
                                       std::shared_ptr<std::atomic<bool>> cancel)
    : QDialog(parent), confirm_(std::move(confirmCancel)), flag_(std::move(cancel)) {
  setWindowTitle("Search");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setMinimumWidth(320);
  hits_ = new QLabel(this);
  hits_->setObjectName("hits");
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);  // the animation: how far the search is cannot be told
  busy_->setTextVisible(false);
  cancel_ = new QPushButton("Cancel", this);
  layout->addWidget(status_);
  layout->addWidget(hits_);
  layout->addWidget(busy_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &CSearchProgressDlg::reject);
}

void CSearchProgressDlg::SetProgress(const QString& status, int hits) {
  status_->setText(status);
  hits_->setText(QString("%1 hits").arg(hits));
}

QString CSearchProgressDlg::status() const { return status_->text(); }

void CSearchProgressDlg::reject() {
  // Once the flag is set, further cancels return at once, so the question is asked at most once.
  if (flag_->load()) return;
  // A null confirm callback cancels without asking; a false answer leaves the search running.
  if (confirm_ && !confirm_()) return;
  flag_->store(true);
  // The button is disabled instead of closing the dialog; whoever runs the search closes it.
  cancel_->setEnabled(false);
}

}  // namespace qv::player::ui
