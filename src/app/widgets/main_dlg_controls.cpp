// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls: a skinned button for every command that has one, the title, the
// status bar, the position bar with the timeline over it, and the volume slider.
#include <QFont>

#include "app/skin/skin_button.h"
#include "app/skin/skin_image.h"
#include "app/skin/skin_resources.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "app/widgets/button_descriptions.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/timeline_bar.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "present/labels.h"

namespace quorvan {

CSkinButton* CMainDlg::AddButton(const Command& command) {
    const int id = command.id;
    auto* button = new CSkinButton(id, command.button.kind, this);
    button->SetBitmap(command.button.bitmap, {.masked = true});
    button->SetTooltipText(ButtonTooltip(command));
    button->setAccessibleDescription(ButtonDescription(command));
    button->setFocusPolicy(Qt::NoFocus);
    m_buttons[id] = button;
    if (id == control::kWindowIcon) {
        button->setAccessibleName(WindowIconName());
        // Only a double-click on the window icon leaves.
        button->installEventFilter(this);
    } else {
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    // The template's further DVR keys have no place in either strip.
    if (!FindPlacement(id)) button->hide();
    return button;
}

void CMainDlg::CreateControls() {
    using namespace control;
    for (const Command& command : Commands())
        if (command.button.tooltip) AddButton(command);

    m_title = new CTransparentStatic(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->SetTextColour(QColor(220, 228, 238));

    m_status = new CStatusPanel(this);
    m_status->SetSprite(skin::kStatusSprite);
    m_status->setAccessibleName(tr("Состояние"));

    m_position = new CSkinSlider(kPositionBar, this);
    m_position->SetFillMode(true);
    m_position->SetTrackBitmaps(skin::kPositionTrack, skin::kPositionTrackFilled, false, 0, 0, 0);
    m_position->SetThumbBitmaps(skin::kPositionThumb, skin::kPositionThumbPressed, false, 0, 0, 0);
    m_position->SetRange(0, 0);
    m_position->setFocusPolicy(Qt::NoFocus);
    // Its tooltip is the time, which a screen reader gives as the description.
    m_position->setAccessibleName(tr("Позиция записи"));
    m_timeline = new CTimelineBar(m_position, &m_marks, this);
    m_timeline->setAccessibleName(tr("Шкала времени"));
    m_timeline->SetTimeText([this](const FrameTime& time) {
        return QString::fromStdString(FormatLabelTime(time, m_engine->TimeFormat()));
    });

    m_volume = new CSkinSlider(kVolume, this);
    m_volume->SetTrackBitmaps(skin::kVolumeTrack, skin::kVolumeTrackFilled, true, kKeyFromPixel, 0,
                              0);
    m_volume->SetThumbBitmaps(skin::kVolumeThumb, skin::kVolumeThumbPressed, true, kKeyFromPixel, 0,
                              0);
    m_volume->SetMargins(4, 1, 4, 0);
    m_volume->SetRange(0, kMaxVolume);
    m_volume->SetTooltipText(tr("Уровень"));
    m_volume->setAccessibleDescription(tr("Громкость звука"));
    m_volume->setFocusPolicy(Qt::NoFocus);
    for (CSkinSlider* slider : {m_position, m_volume})
        connect(slider, &CSkinSlider::Notify, this, &CMainDlg::OnSlider);
}

}  // namespace quorvan
