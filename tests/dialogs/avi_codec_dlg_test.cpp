// SPDX-License-Identifier: GPL-3.0-or-later
// The codec choice of an AVI capture, asked through the chooser the AVI writer calls and
// answered here as a user would.

#include "app/dialogs/avi_codec_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "dialog_test_support.h"

namespace quorvan {
namespace {

const std::vector<AviCodecOffer> kOffers = {{AviVideoCodec::kRawBgr24, "Uncompressed"},
                                            {AviVideoCodec::kMjpeg, "Motion JPEG"},
                                            {AviVideoCodec::kMpeg4, "MPEG-4"}};

// Answers the dialog once it shows: the codec at `row`, the two numbers (0: unticked), then
// OK or Cancel.
void AnswerCodecDialog(int row, int keyFrames, int rate, bool ok, AviCompression* shown) {
    dialogtest::AnswerModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<CAviCodecDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        *shown = dialog->Choice();
        dialog->Codecs()->setCurrentIndex(row);
        dialog->KeyFrames()->setChecked(keyFrames > 0);
        if (keyFrames > 0) dialog->KeyFrameInterval()->setValue(keyFrames);
        dialog->DataRate()->setChecked(rate > 0);
        if (rate > 0) dialog->DataRateKBps()->setValue(rate);
        if (ok)
            dialog->OkButton()->click();
        else
            dialog->reject();
    });
}

TEST(DialogAviCodecChooser, ReturnsTheUsersChoiceOrFalseOnCancel) {
    DialogAviCodecChooser chooser;
    AviCompression choice;  // MPEG-4, both numbers the codec's own
    AviCompression shown;

    AnswerCodecDialog(1, 50, 800, true, &shown);
    ASSERT_TRUE(chooser.Choose(kOffers, choice));
    EXPECT_EQ(shown.codec, AviVideoCodec::kMpeg4);  // it opened on the previous choice
    EXPECT_EQ(shown.keyFrameInterval, 0);
    EXPECT_EQ(shown.dataRateKBps, 0);
    EXPECT_EQ(choice.codec, AviVideoCodec::kMjpeg);
    EXPECT_EQ(choice.keyFrameInterval, 50);
    EXPECT_EQ(choice.dataRateKBps, 800);

    // The next capture opens on it; unticking gives the codec's own settings back.
    AnswerCodecDialog(0, 0, 0, true, &shown);
    ASSERT_TRUE(chooser.Choose(kOffers, choice));
    EXPECT_EQ(shown.codec, AviVideoCodec::kMjpeg);
    EXPECT_EQ(shown.keyFrameInterval, 50);
    EXPECT_EQ(shown.dataRateKBps, 800);
    EXPECT_EQ(choice.codec, AviVideoCodec::kRawBgr24);
    EXPECT_EQ(choice.keyFrameInterval, 0);
    EXPECT_EQ(choice.dataRateKBps, 0);

    AnswerCodecDialog(2, 10, 100, false, &shown);
    const AviCompression before = choice;
    EXPECT_FALSE(chooser.Choose(kOffers, choice));
    EXPECT_EQ(choice.codec, before.codec);
    EXPECT_EQ(choice.keyFrameInterval, before.keyFrameInterval);
    EXPECT_EQ(choice.dataRateKBps, before.dataRateKBps);
}

TEST(CAviCodecDlg, OffersTheLinkedCodecsAndNoOkWithoutOne) {
    CAviCodecDlg dialog(OfferedAviCodecs(), AviCompression{});
    ASSERT_EQ(dialog.Codecs()->count(), int(OfferedAviCodecs().size()));
    for (int i = 0; i < dialog.Codecs()->count(); ++i)
        EXPECT_EQ(dialog.Codecs()->itemText(i).toStdString(), OfferedAviCodecs()[size_t(i)].name);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    CAviCodecDlg empty({}, AviCompression{});
    EXPECT_FALSE(empty.OkButton()->isEnabled());
}

}  // namespace
}  // namespace quorvan
