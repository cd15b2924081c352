/*
 * Presents raw event records as a read-only four-column table. LogModel keeps the byte records and
 * turns a record into its time, server, camera and event texts only when a cell is drawn. CLogView
 * shows that model, hides or sizes its columns from the document's option bits, and offers the log
 * configuration from a context menu. Each new record set replaces the whole model and scrolls to
 * the last row.
 */
#include "player/ui/log_view.h"

#include <QHeaderView>
#include <QMenu>

#include "player/engine/event_log.h"
#include "player/ui/player_doc.h"

namespace qv::player::ui {
namespace {

constexpr const char* kColumns[] = {"Time", "Server", "Camera", "Event"};

}  // namespace

void LogModel::SetRecords(std::vector<std::vector<uint8_t>> records) {
  beginResetModel();
  records_ = std::move(records);
  endResetModel();
}

int LogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int LogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant LogModel::data(const QModelIndex& index, int role) const {
  // A row past the record count returns an empty value instead of indexing beyond the vector.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(records_.size())) return {};
  // Every call decodes the whole record again, so a row's texts are rebuilt once for each
  // displayed cell.
  const engine::EventCells cells = engine::EventRecordCells(records_[static_cast<std::size_t>(index.row())]);
  const std::string* texts[] = {&cells.time, &cells.server, &cells.camera, &cells.event};
  return QString::fromStdString(*texts[index.column()]);
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 3) return {};
  return QString(kColumns[section]);
}

CLogView::CLogView(PlayerDoc& doc, QWidget* parent) : QTableView(parent), doc_(doc), model_(this) {
  setObjectName("eventLog");
  setAccessibleName("Event log");
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setWordWrap(false);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setStretchLastSection(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction("Log Configuration...", this, &CLogView::Configure);
    menu.exec(viewport()->mapToGlobal(at));
  });
  // A change of the option bits applies the columns again; the call below applies them once at
  // start.
  connect(&doc_, &PlayerDoc::optionBitsChanged, this, &CLogView::ApplyColumns);
  ApplyColumns();
}

QString CLogView::Cell(int row, int column) const { return model_.index(row, column).data().toString(); }

void CLogView::SetRecords(std::vector<std::vector<uint8_t>> records) {
  model_.SetRecords(std::move(records));
  scrollToBottom();
}

void CLogView::ApplyColumns() {
  const auto widths = engine::LogColumnWidths(doc_.document().optionBits());
  for (int c = 0; c < 4; ++c) {
    // A width of zero hides the column, and a positive width shows it at that size.
    setColumnHidden(c, widths[static_cast<std::size_t>(c)] == 0);
    if (widths[static_cast<std::size_t>(c)] > 0) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  }
}

void CLogView::Configure() { doc_.ConfigureLog(window()); }

}  // namespace qv::player::ui
