/*
 * Builds the search form and runs searches. The widgets mirror the engine search's form: ReadForm
 * copies the form in on each selection change, and WriteForm writes it back just before a page
 * runs. Run hands the page to the background worker along with shared ownership of the source and
 * search. It also shows a progress dialog that shares a cancel flag with the worker, and
 * OnPageDone closes that dialog and posts the status line. UpdateButtons runs after every state
 * change and keeps commands off while no search exists or a page is running.
 */
#include "player/ui/search_view.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "player/engine/conditions.h"
#include "player/ui/condition_dialog.h"
#include "player/ui/player_doc.h"
#include "player/ui/search_progress_dialog.h"

namespace qv::player::ui {
namespace {

// The display format shows neither the year nor seconds.
QDateTimeEdit* TimeEdit(QWidget* parent, const QString& name) {
  auto* edit = new QDateTimeEdit(parent);
  edit->setDisplayFormat("MM-dd HH:mm");
  edit->setAccessibleName(name);
  return edit;
}

QPushButton* Button(const QString& text, QWidget* parent, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

CSearchView::CSearchView(PlayerDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc), worker_(this) {
  setObjectName("searchView");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  source_ = new QLineEdit(this);
  source_->setReadOnly(true);
  source_->setAccessibleName("Source");
  form->addRow("Source", source_);
  useTime_ = new QCheckBox("Time range", this);
  start_ = TimeEdit(this, "Start time");
  end_ = TimeEdit(this, "End time");
  auto* times = new QHBoxLayout;
  times->addWidget(start_);
  times->addWidget(new QLabel("~", this));
  times->addWidget(end_);
  form->addRow(useTime_, times);
  limit_ = new QCheckBox("Limit", this);
  // The limit box starts checked, so the page maximum spin box starts enabled.
  limit_->setChecked(true);
  pageMax_ = new QSpinBox(this);
  pageMax_->setRange(1, 300000);
  pageMax_->setAccessibleName("Hits per page");
  form->addRow(limit_, pageMax_);
  layout->addLayout(form);

  auto* buttons = new QGridLayout;
  search_ = Button("Search", this, "search");
  previous_ = Button("Previous page", this, "previousPage");
  next_ = Button("Next page", this, "nextPage");
  addCondition_ = Button("Add condition...", this, "addCondition");
  clearConditions_ = Button("Clear conditions", this, "clearConditions");
  buttons->addWidget(search_, 0, 0);
  buttons->addWidget(previous_, 0, 1);
  buttons->addWidget(next_, 0, 2);
  buttons->addWidget(addCondition_, 1, 0);
  buttons->addWidget(clearConditions_, 1, 1);
  layout->addLayout(buttons);
  conditions_ = new QTreeWidget(this);
  conditions_->setHeaderLabels({"Search conditions"});
  conditions_->setRootIsDecorated(false);
  conditions_->setAccessibleName("Search conditions");
  layout->addWidget(conditions_, 1);
  status_ = new QLabel(this);
  status_->setObjectName("searchStatus");
  layout->addWidget(status_);

  connect(search_, &QPushButton::clicked, this, &CSearchView::Search);
  connect(next_, &QPushButton::clicked, this, &CSearchView::NextPage);
  connect(previous_, &QPushButton::clicked, this, &CSearchView::PreviousPage);
  connect(addCondition_, &QPushButton::clicked, this, &CSearchView::AddCondition);
  connect(clearConditions_, &QPushButton::clicked, this, &CSearchView::ClearConditions);
  // Toggling either box re-runs UpdateButtons, which enables the time edits only while the time
  // box is checked and the spin box only while the limit box is.
  connect(useTime_, &QCheckBox::toggled, this, &CSearchView::UpdateButtons);
  connect(limit_, &QCheckBox::toggled, this, &CSearchView::UpdateButtons);
  connect(&doc_, &PlayerDoc::selectionChanged, this, &CSearchView::OnSelectionChanged);
  // Fills the form from the selection current at construction; later changes arrive through
  // selectionChanged.
  OnSelectionChanged();
}

QString CSearchView::statusText() const { return status_->text(); }

void CSearchView::OnSelectionChanged() {
  source_->setText(doc_.selection().title);
  // Status and Next are reset before the new selection's search is read; UpdateButtons below
  // re-enables Next only when the new search allows it.
  status_->clear();
  next_->setEnabled(false);
  // ReadForm dereferences the search, so it runs only when the selection has one.
  if (doc_.search()) ReadForm();
  ShowConditions();
  UpdateButtons();
  // A start request searches its period as soon as its camera is selected.
  const engine::StartSelection request = doc_.document().startRequest();
  const Selection& s = doc_.selection();
  // The request fires only when the selection matches its mode, site and camera; Search goes
  // through Run, which does nothing while a page is busy.
  if (request.pending() && doc_.search() && s.mode == request.mode && s.site == request.siteId &&
      s.camera == request.cameraId) {
    useTime_->setChecked(true);
    start_->setDateTime(QDateTime::fromSecsSinceEpoch(request.start));
    end_->setDateTime(QDateTime::fromSecsSinceEpoch(request.end));
    Search();
  }
}

void CSearchView::ReadForm() {
  engine::Search* search = doc_.search();
  const engine::SearchForm& f = search->form();
  // Setting the time box emits toggled, which refreshes the enabled state of the time edits.
  useTime_->setChecked(f.useTimeRange);
  start_->setDateTime(QDateTime::fromSecsSinceEpoch(f.start));
  end_->setDateTime(QDateTime::fromSecsSinceEpoch(f.end));
  limit_->setChecked(f.limit);
  pageMax_->setValue(f.pageMax);
}

void CSearchView::WriteForm() {
  engine::Search* search = doc_.search();
  engine::SearchForm& f = search->form();
  // A checked box counts only where the search allows a time range, since the box can stay checked
  // while disabled.
  f.useTimeRange = useTime_->isChecked() && search->timeRangeEnabled();
  f.start = start_->dateTime().toSecsSinceEpoch();
  f.end = end_->dateTime().toSecsSinceEpoch();
  f.limit = limit_->isChecked();
  f.pageMax = pageMax_->value();
  doc_.ApplySelectionToForm();
}

void CSearchView::UpdateButtons() {
  engine::Search* search = doc_.search();
  // Every later dereference of search is guarded by idle or timeEnabled, and both are false
  // without a search.
  const bool idle = search && !worker_.busy();
  const bool timeEnabled = search && search->timeRangeEnabled();
  useTime_->setEnabled(timeEnabled);
  start_->setEnabled(timeEnabled && useTime_->isChecked());
  end_->setEnabled(timeEnabled && useTime_->isChecked());
  pageMax_->setEnabled(limit_->isChecked());
  search_->setEnabled(idle);
  // Previous page needs only idle, unlike Next, which also asks nextEnabled.
  previous_->setEnabled(idle);
  next_->setEnabled(idle && search->nextEnabled());
  addCondition_->setEnabled(idle);
  clearConditions_->setEnabled(idle && !search->conditions().empty());
}

void CSearchView::ShowConditions() {
  conditions_->clear();
  if (engine::Search* search = doc_.search())
    for (const engine::SearchCondition& c : search->conditions())
      new QTreeWidgetItem(conditions_, {QString::fromStdString(std::string(c.Description()))});
}

void CSearchView::AddCondition() {
  engine::Search* search = doc_.search();
  if (!search || worker_.busy()) return;
  // The dialog does not open once the list holds conditionMax entries: with a maximum of 4 and 4
  // conditions, 4 >= 4 shows the message and returns.
  if (static_cast<int>(search->conditions().size()) >= search->source().conditionMax()) {
    doc_.Message(engine::kMsgConditionsFull);
    return;
  }
  // The dialog gets the selection's sites and the current time.
  CConditionDlg dialog(window(), doc_.selection().sites, std::time(nullptr));
  if (!doc_.sink().RunDialog(dialog)) return;
  // The form is brought up to date with the selection before the condition is built from it.
  doc_.ApplySelectionToForm();
  search->AddCondition(engine::DialogCondition(dialog.choice(), search->form(), search->source().mode()));
  ShowConditions();
  UpdateButtons();
}

void CSearchView::ClearConditions() {
  // The list and buttons are refreshed even when the search is missing or busy and nothing was
  // cleared.
  if (engine::Search* search = doc_.search(); search && !worker_.busy()) search->ClearConditions();
  ShowConditions();
  UpdateButtons();
}

void CSearchView::Search() { Run(Page::First); }
void CSearchView::NextPage() { Run(Page::Next); }
void CSearchView::PreviousPage() { Run(Page::Previous); }

void CSearchView::Run(Page page) {
  // Holding a shared pointer lets the worker keep the search alive even if the selection moves on.
  const std::shared_ptr<engine::Search> search = doc_.searchShared();
  if (!search || worker_.busy()) return;
  // The widget values go into the form on this thread before the worker reads it.
  WriteForm();
  doc_.NotifySearchRunning();  // play windows let go of the play lists that the page rewrites
  // The cancel flag is shared by the progress dialog, which sets it, and the worker's cancel
  // callback, which polls it.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const auto confirm = [this] {
    return doc_.Message(engine::kMsgConfirmCancel, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) ==
           QMessageBox::Yes;
  };
  progress_ = new CSearchProgressDlg(window(), confirm, cancel);
  progress_->show();
  const engine::SearchCallbacks callbacks{
      [this](const engine::SearchProgress& p) {
        // Runs on the worker: status and hits are copied, then posted to this object's thread as a
        // queued call; the progress_ check drops the update once the dialog has been closed.
        const QString status = QString::fromStdString(p.status);
        const int hits = p.hits;
        QMetaObject::invokeMethod(
            this, [this, status, hits] { if (progress_) progress_->SetProgress(status, hits); }, Qt::QueuedConnection);
      },
      [cancel] { return cancel->load(); }};
  // The worker holds the source and the search: a new selection meanwhile cannot pull them away.
  struct Held {
    std::shared_ptr<engine::Source> source;
    std::shared_ptr<engine::Search> search;
  };
  const Held held{doc_.selection().source, search};
  worker_.Run<std::optional<engine::SearchResult>>(
      [held, page, callbacks]() -> std::optional<engine::SearchResult> {
        // Each page kind maps to one engine call; the nullopt after the switch is reached only for
        // a value outside the enum.
        switch (page) {
          case Page::First: return held.search->Run(callbacks);
          case Page::Next: return held.search->NextPage(callbacks);
          case Page::Previous: return held.search->PreviousPage(callbacks);
        }
        return std::nullopt;
      },
      [this](std::optional<engine::SearchResult>& result) { OnPageDone(result); });
  // Refreshes the commands now that the job is with the worker; OnPageDone refreshes them again
  // when it ends.
  UpdateButtons();
}

void CSearchView::OnPageDone(std::optional<engine::SearchResult>& result) {
  // The dialog is hidden at once and deleted later, and progress_ is nulled so queued progress
  // updates arriving afterwards are dropped.
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  UpdateButtons();
  if (!result) {  // "List is too short": nothing was searched, the rows stand
    doc_.NotifySearchDone();
    return;
  }
  const engine::Search* search = doc_.search();
  // Example: status "Search is Finished.", page 1 and 12 hits give "Search is Finished.  Page 1:
  // 12 hits"; the page reads 0 if the selection has no search by now.
  status_->setText(QString("%1  Page %2: %3 hits")
                       .arg(QString::fromStdString(result->status))
                       .arg(search ? search->page() : 0)
                       .arg(result->hits));
  // A failed page also shows its status as a warning; NotifySearchDone follows either way.
  if (result->outcome == engine::SearchOutcome::Failed)
    doc_.Message(QString::fromStdString(result->status), QMessageBox::Ok, QMessageBox::Warning);
  doc_.NotifySearchDone();
}

}  // namespace qv::player::ui
