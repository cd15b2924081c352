// The writer's settings of an AVI file: the frame rate ("30", "25", "20", "15", "10", "5", "2"
// or "1" frames per second, 30 first) and the codec. Asked after the file name of a recording
// ("Frame Rate"; Cancel keeps 30 frames per second) and by the export dialog's "Config"
// ("Configure Codec").
#pragma once

#include <QDialog>

#include "player/engine/export.h"

class QComboBox;

namespace qv::player::ui {

struct CodecSettings {
  int fps = 30;
  engine::CodecChoice codec = engine::CodecChoice::Mpeg4V2;
  bool operator==(const CodecSettings&) const = default;
};

class CCodecDlg : public QDialog {
  Q_OBJECT
 public:
  CCodecDlg(QWidget* parent, const QString& title, const CodecSettings& settings);
  // The settings the lists show.
  CodecSettings settings() const;
  QComboBox* rateCombo() const { return rate_; }
  QComboBox* codecCombo() const { return codec_; }

 private:
  QComboBox* rate_;
  QComboBox* codec_;
};

}  // namespace qv::player::ui
