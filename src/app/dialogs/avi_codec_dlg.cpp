// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/avi_codec_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {
namespace {
// Lets the user choose the codec, key frame interval and data rate of an AVI capture. The
// constructor turns an AviCompression into widget states and Choice turns them back, with 0
// standing for an unticked box in both directions. DialogAviCodecChooser wraps this in one modal
// run and hands the result over only after OK.
constexpr int kDefaultKeyFrameInterval = 25;  // one a second at the DVR's rate
constexpr int kDefaultDataRateKBps = 300;
constexpr int kMaxKeyFrameInterval = 9999;
constexpr int kMaxDataRateKBps = 100000;
}  // namespace

CAviCodecDlg::CAviCodecDlg(const std::vector<AviCodecOffer>& offers, const AviCompression& current,
                           QWidget* parent)
    : QDialog(parent),
      m_offers(offers),
      m_codecs(new QComboBox(this)),
      m_keyFrames(new QCheckBox(tr("Ключевой кадр каждые"), this)),
      m_keyFrameInterval(new QSpinBox(this)),
      m_dataRate(new QCheckBox(tr("Поток данных"), this)),
      m_dataRateKBps(new QSpinBox(this)) {
    setWindowTitle(tr("Сжатие видео"));
    // The rows follow m_offers one to one, which lets Choice use the row as an index. If the
    // current codec isn't among the offers, the first row stays selected.
    for (const AviCodecOffer& offer : m_offers) {
        m_codecs->addItem(QString::fromStdString(offer.name));
        if (offer.codec == current.codec) m_codecs->setCurrentIndex(m_codecs->count() - 1);
    }
    // The ranges must come before the values: a spin box starts with 0 to 99 and would cut the
    // default rate of 300 to 99.
    m_keyFrameInterval->setRange(1, kMaxKeyFrameInterval);
    m_dataRateKBps->setRange(1, kMaxDataRateKBps);
    // 0 is the codec's own choice: the box unticked.
    m_keyFrames->setChecked(current.keyFrameInterval > 0);
    // With the box unticked the field still holds the default, so ticking it offers a sensible
    // number instead of the minimum of 1.
    m_keyFrameInterval->setValue(current.keyFrameInterval > 0 ? current.keyFrameInterval
                                                              : kDefaultKeyFrameInterval);
    m_dataRate->setChecked(current.dataRateKBps > 0);
    m_dataRateKBps->setValue(current.dataRateKBps > 0 ? current.dataRateKBps
                                                      : kDefaultDataRateKBps);
    // The connections below act only on later changes, so the starting state is set here.
    m_keyFrameInterval->setEnabled(m_keyFrames->isChecked());
    m_dataRateKBps->setEnabled(m_dataRate->isChecked());
    connect(m_keyFrames, &QCheckBox::toggled, m_keyFrameInterval, &QSpinBox::setEnabled);
    connect(m_dataRate, &QCheckBox::toggled, m_dataRateKBps, &QSpinBox::setEnabled);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Компрессор:"), this), 0, 0);
    grid->addWidget(m_codecs, 0, 1, 1, 2);
    grid->addWidget(m_keyFrames, 1, 0);
    grid->addWidget(m_keyFrameInterval, 1, 1);
    grid->addWidget(new QLabel(tr("кадров"), this), 1, 2);
    grid->addWidget(m_dataRate, 2, 0);
    grid->addWidget(m_dataRateKBps, 2, 1);
    grid->addWidget(new QLabel(tr("КБ/сек"), this), 2, 2);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    // m_ok has no value before this call fills it in, so nothing above may use it.
    layout->addWidget(OkCancelButtons(this, &m_ok));
    // Without offers there is no row to choose, so the dialog can only be cancelled.
    m_ok->setEnabled(!m_offers.empty());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

AviCompression CAviCodecDlg::Choice() const {
    AviCompression choice;
    const int index = m_codecs->currentIndex();
    // The index is -1 when the list is empty; the codec then keeps the default of AviCompression.
    if (index >= 0) choice.codec = m_offers[static_cast<size_t>(index)].codec;
    choice.keyFrameInterval = m_keyFrames->isChecked() ? m_keyFrameInterval->value() : 0;
    choice.dataRateKBps = m_dataRate->isChecked() ? m_dataRateKBps->value() : 0;
    return choice;
}

// choice is both the starting value and the result. It is written only after OK, so a cancelled
// dialog leaves the caller's value as it was.
bool DialogAviCodecChooser::Choose(const std::vector<AviCodecOffer>& offers,
                                   AviCompression& choice) {
    CAviCodecDlg dialog(offers, choice, m_owner);
    const bool ok = m_run ? m_run(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return false;
    choice = dialog.Choice();
    return true;
}

}  // namespace quorvan
