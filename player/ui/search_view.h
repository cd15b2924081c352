// The search form: the time range (last 24 hours on opening, a single recording's span, off
// for a single picture), the selected source, the page maximum with its limit box, Search,
// Next page and Previous page, and the condition list with its dialog. A page runs on a worker
// behind the progress dialog while the window stays usable; the result list follows.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include "player/engine/search.h"
#include "player/ui/background_worker.h"
#include "player/ui/search_progress_dialog.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace qv::player::ui {

class PlayerDoc;

class CSearchView : public QWidget {
  Q_OBJECT
 public:
  CSearchView(PlayerDoc& doc, QWidget* parent);

  bool running() const { return worker_.busy(); }
  // The progress dialog of the running page; null when none runs.
  CSearchProgressDlg* progressDialog() const { return progress_; }
  QPushButton* searchButton() const { return search_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* previousButton() const { return previous_; }
  QTreeWidget* conditionTree() const { return conditions_; }
  QCheckBox* timeBox() const { return useTime_; }
  QDateTimeEdit* startEdit() const { return start_; }
  QDateTimeEdit* endEdit() const { return end_; }
  QSpinBox* pageMaxBox() const { return pageMax_; }
  // The last page's status line ("Search is Finished.  Page 1: 12 hits").
  QString statusText() const;

 public slots:
  void Search();
  void NextPage();
  void PreviousPage();
  void AddCondition();
  void ClearConditions();

 private:
  enum class Page { First, Next, Previous };
  void OnSelectionChanged();
  void ReadForm();
  void WriteForm();
  void ShowConditions();
  void Run(Page page);
  void OnPageDone(std::optional<engine::SearchResult>& result);
  void UpdateButtons();

  PlayerDoc& doc_;
  QCheckBox* useTime_;
  QDateTimeEdit* start_;
  QDateTimeEdit* end_;
  QLineEdit* source_;
  QCheckBox* limit_;
  QSpinBox* pageMax_;
  QPushButton* search_;
  QPushButton* next_;
  QPushButton* previous_;
  QPushButton* addCondition_;
  QPushButton* clearConditions_;
  QTreeWidget* conditions_;
  QLabel* status_;
  QPointer<CSearchProgressDlg> progress_;
  BackgroundWorker worker_;  // last: joined before the rest goes
};

}  // namespace qv::player::ui
