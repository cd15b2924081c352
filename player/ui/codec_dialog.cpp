/*
 * Builds the frame-rate and codec dialog: two combo boxes filled from the engine's lists, each
 * entry keeping its value as item data, which settings() reads back.
 */
#include "player/ui/codec_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace qv::player::ui {

CCodecDlg::CCodecDlg(QWidget* parent, const QString& title, const CodecSettings& settings) : QDialog(parent) {
  setWindowTitle(title);
  auto* form = new QFormLayout(this);
  rate_ = new QComboBox(this);
  for (const int fps : engine::kFrameRates) {
    rate_->addItem(QString::number(fps), fps);
    // Selects the entry equal to settings.fps; when none matches, the combo keeps its first entry
    // selected.
    if (fps == settings.fps) rate_->setCurrentIndex(rate_->count() - 1);
  }
  form->addRow("Frame Rate:", rate_);
  codec_ = new QComboBox(this);
  for (const engine::CodecOption& c : engine::CodecOptions()) {
    codec_->addItem(QString::fromStdString(c.name), static_cast<int>(c.choice));
    if (c.choice == settings.codec) codec_->setCurrentIndex(codec_->count() - 1);
  }
  form->addRow("Codec:", codec_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

CodecSettings CCodecDlg::settings() const {
  // Reads item data rather than the shown text, so the codec choice comes back as the enum value
  // stored when the list was filled.
  return {rate_->currentData().toInt(), static_cast<engine::CodecChoice>(codec_->currentData().toInt())};
}

}  // namespace qv::player::ui
