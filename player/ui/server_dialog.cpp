/*
 * Shows a form for one server entry and converts between the entry and the fields. The constructor
 * builds the fields and fills them through SetEntry, and entry() reads them back into a fresh
 * entry. The relay box maps to the entry's kind. An empty relay id is shown as kDefaultRelayIdText
 * and read back as empty, so a round trip keeps it empty.
 */
#include "player/ui/server_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace qv::player::ui {

CServerDlg::CServerDlg(QWidget* parent, bool edit, const engine::ServerEntry& entry) : QDialog(parent) {
  setWindowTitle(edit ? "Edit Network Image Provider Config" : "Add New Network Image Provider");
  setAccessibleName("Network Image Provider Config");
  auto* form = new QFormLayout(this);
  name_ = new QLineEdit(this);
  name_->setObjectName("serverName");
  // The text fields carry length caps: 19 for the name, 31 for user and password, 12 for the relay
  // id.
  name_->setMaxLength(19);
  address_ = new QLineEdit(this);
  address_->setObjectName("ipAddress");
  // An address control: four numbers 0-255.
  address_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"(^((25[0-5]|2[0-4]\d|1?\d?\d)\.){0,3}(25[0-5]|2[0-4]\d|1?\d?\d)?$)"), address_));
  port_ = new QSpinBox(this);
  port_->setObjectName("port");
  // The range covers every 16-bit port, 0 included.
  port_->setRange(0, 65535);
  user_ = new QLineEdit(this);
  user_->setObjectName("userId");
  user_->setMaxLength(31);
  password_ = new QLineEdit(this);
  password_->setObjectName("password");
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(31);
  relayId_ = new QLineEdit(this);
  relayId_->setObjectName("macAddress");
  relayId_->setMaxLength(12);
  relay_ = new QCheckBox("QLNK Type", this);
  relay_->setObjectName("qlnkType");
  form->addRow("Server Name", name_);
  form->addRow("IP Address", address_);
  form->addRow("NIPP Port", port_);
  form->addRow("User ID", user_);
  form->addRow("User Password", password_);
  form->addRow("Mac Address", relayId_);
  form->addRow(relay_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  SetEntry(entry);
}

void CServerDlg::SetEntry(const engine::ServerEntry& e) {
  name_->setText(QString::fromStdString(e.name));
  address_->setText(QString::fromStdString(e.address));
  port_->setValue(e.port);
  user_->setText(QString::fromStdString(e.user));
  password_->setText(QString::fromStdString(e.password));
  relayId_->setText(e.relayId.empty() ? engine::kDefaultRelayIdText : QString::fromStdString(e.relayId));
  relay_->setChecked(e.kind == engine::kKindRelay);
}

engine::ServerEntry CServerDlg::entry() const {
  engine::ServerEntry e;
  e.kind = relay_->isChecked() ? engine::kKindRelay : engine::kKindDirect;
  e.name = name_->text().toStdString();
  e.address = address_->text().toStdString();
  e.port = port_->value();
  e.user = user_->text().toStdString();
  e.password = password_->text().toStdString();
  const QString id = relayId_->text();
  // Text equal to the default text is stored as an empty id, undoing SetEntry's substitution.
  e.relayId = id == engine::kDefaultRelayIdText ? std::string() : id.toStdString();
  return e;
}

}  // namespace qv::player::ui
