// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video compression choice of an AVI capture: the codec, a key frame every n frames
// and the data rate. DialogAviCodecChooser asks it for the AVI writer.

#include <QDialog>
#include <functional>

#include "export/avi_codec.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace quorvan {

class CAviCodecDlg : public QDialog {
    Q_OBJECT

  public:
    CAviCodecDlg(const std::vector<AviCodecOffer>& offers, const AviCompression& current,
                 QWidget* parent = nullptr);

    AviCompression Choice() const;

    QComboBox* Codecs() const { return m_codecs; }
    QCheckBox* KeyFrames() const { return m_keyFrames; }
    QSpinBox* KeyFrameInterval() const { return m_keyFrameInterval; }
    QCheckBox* DataRate() const { return m_dataRate; }
    QSpinBox* DataRateKBps() const { return m_dataRateKBps; }
    QPushButton* OkButton() const { return m_ok; }

  private:
    std::vector<AviCodecOffer> m_offers;
    QComboBox* m_codecs;
    QCheckBox* m_keyFrames;
    QSpinBox* m_keyFrameInterval;
    QCheckBox* m_dataRate;
    QSpinBox* m_dataRateKBps;
    QPushButton* m_ok;
};

// Runs the dialog modally over the owner, once per capture. The runner, when given, runs
// it instead of exec() (true for OK), so that a window's tests can answer it.
class DialogAviCodecChooser final : public AviCodecChooser {
  public:
    using Runner = std::function<bool(QDialog&)>;
    explicit DialogAviCodecChooser(QWidget* owner = nullptr, Runner runner = {})
        : m_owner(owner), m_run(std::move(runner)) {}
    bool Choose(const std::vector<AviCodecOffer>& offers, AviCompression& choice) override;

  private:
    QWidget* m_owner;
    Runner m_run;
};

}  // namespace quorvan
