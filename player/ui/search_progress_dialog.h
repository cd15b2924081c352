// The progress dialog of a running search: its status text with the dots of the batches so
// far and the number of hits, and Cancel, which asks "Search is not yet finised. Do you really
// want to cancel?" before it asks the worker to stop. It is modal but never runs an event loop
// of its own: the search view opens it, feeds it and closes it.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv::player::ui {

class CSearchProgressDlg : public QDialog {
  Q_OBJECT
 public:
  // `confirmCancel` asks the user; `cancel` is the flag the worker tests per batch.
  CSearchProgressDlg(QWidget* parent, std::function<bool()> confirmCancel, std::shared_ptr<std::atomic<bool>> cancel);

  void SetProgress(const QString& status, int hits);
  QString status() const;
  QPushButton* cancelButton() const { return cancel_; }

 public slots:
  // Cancel (also Escape and closing the window).
  void reject() override;

 private:
  std::function<bool()> confirm_;
  std::shared_ptr<std::atomic<bool>> flag_;
  QLabel* status_;
  QLabel* hits_;
  QProgressBar* busy_;
  QPushButton* cancel_;
};

}  // namespace qv::player::ui
