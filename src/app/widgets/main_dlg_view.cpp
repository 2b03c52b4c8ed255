// SPDX-License-Identifier: GPL-3.0-or-later
// Looking closely: full screen (F11) and the single view's digital zoom.
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "app/widgets/video_widget.h"
#include "main_dlg.h"

namespace quorvan {

namespace {

constexpr int kCornerEllipse = 12;

}  // namespace

void CMainDlg::ToggleFullScreen() {
    if (!m_fullScreen) {
        // Remember the window as it is, then leave nothing but the video on the screen.
        m_windowedMaximized = m_maximized;
        m_windowedGeometry = geometry();
        m_windowedVideo = m_video->size();
        m_fullScreen = true;
        SetDragAnywhere(false);
        SetCornerEllipse(0, 0);
        for (auto& [id, button] : m_buttons) button->hide();
        for (QWidget* widget : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_status),
                                static_cast<QWidget*>(m_position), static_cast<QWidget*>(m_volume)})
            widget->hide();
        showFullScreen();
        // Where no window manager takes the full-screen state, the window covers the
        // screen by itself; where one does, this is the geometry it gives anyway.
        if (const QScreen* scr = screen()) setGeometry(scr->geometry());
        LayOutFullScreen();
        m_video->setFocus();
        update();
        return;
    }
    m_fullScreen = false;
    SetDragAnywhere(true);
    SetCornerEllipse(kCornerEllipse, kCornerEllipse);
    if (m_windowedMaximized) {
        showMaximized();
    } else {
        showNormal();
        setGeometry(m_windowedGeometry);
    }
    Relayout();  // the controls of the mode back in their places
    update();
}

void CMainDlg::LayOutFullScreen() {
    // The largest rectangle of the video area's proportions, centred; black around it.
    const QSize area = size();
    QSize video = m_windowedVideo.isEmpty() ? area : m_windowedVideo;
    video.scale(area, Qt::KeepAspectRatio);
    m_video->setGeometry((area.width() - video.width()) / 2, (area.height() - video.height()) / 2,
                         video.width(), video.height());
    m_video->show();
}

void CMainDlg::paintEvent(QPaintEvent* event) {
    if (!m_fullScreen) {
        CSkinDialog::paintEvent(event);
        return;
    }
    QPainter(this).fillRect(rect(), Qt::black);
}

void CMainDlg::ResetZoom() {
    m_videoWnd.ResetZoom();
    if (m_video) m_video->UpdateCursor();
}

}  // namespace quorvan
