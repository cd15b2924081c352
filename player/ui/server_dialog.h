// "Network Image Provider Config": adds or edits a recording server entry (name, address,
// port, login, the relay's device id and whether the server is found through the relay). The
// server tree also shows it after a refused login, prefilled, to try again.
#pragma once

#include <QDialog>

#include "player/engine/document.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace qv::player::ui {

class CServerDlg : public QDialog {
  Q_OBJECT
 public:
  // `edit`: titled "Edit Network Image Provider Config", else "Add New Network Image Provider".
  CServerDlg(QWidget* parent, bool edit, const engine::ServerEntry& entry);
  // The entry as the fields now hold it.
  engine::ServerEntry entry() const;
  void SetEntry(const engine::ServerEntry& entry);

 private:
  QLineEdit* name_;
  QLineEdit* address_;
  QSpinBox* port_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* relayId_;
  QCheckBox* relay_;
};

}  // namespace qv::player::ui
