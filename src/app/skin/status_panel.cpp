// SPDX-License-Identifier: GPL-3.0-or-later
#include "status_panel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "engine/play_control.h"
#include "skin_image.h"

namespace quorvan {

namespace {
constexpr int kRow = 16;

int PlayStateIconRow(int playState) {
    switch (playState) {
        case kStateStopped:
        case 1:  // a code no loop enters; drawn as stopped
            return 64;
        case kStateForward:
        case kStateStepForward:
            return 16;
        case kStateBackward:
        case kStateStepBackward:
            return 32;
        case kStatePaused:
            return 48;
        case kStateSeek:
            return 80;
        default:
            return 0;
    }
}
}  // namespace

std::vector<SpriteBlit> StatusPanelBlits(int mode, int state, int playState) {
    std::vector<SpriteBlit> blits;
    if (mode == CStatusPanel::Client) {
        const int row = std::clamp(state, 0, kStatusStripRows - 1);
        blits.push_back({QRect(16, kRow * row, 102, kRow), QPoint(0, 0)});
        // The five lamps read the second row in state 3 and the first row in the rest. For i = 2
        // the piece is cut at x 176 and drawn at x 160.
        const int lampRow = state == 3 ? kRow : 0;
        for (int i = 0; i < 4; ++i)
            blits.push_back({QRect(128 + 24 * i, lampRow, 24, kRow), QPoint(112 + 24 * i, 0)});
        blits.push_back({QRect(356, lampRow, 21, kRow), QPoint(340, 0)});
    } else if (mode == CStatusPanel::Player) {
        blits.push_back({QRect(0, PlayStateIconRow(playState), 16, kRow), QPoint(4, 0)});
    }
    return blits;
}

CStatusPanel::CStatusPanel(QWidget* parent) : QWidget(parent) {
    m_font.setFamily(QStringLiteral("Arial"));
    // Height 18 is the font's cell, about 16 pixels of em; 15 keeps the descenders inside the
    // 17-pixel bar, since the texts hang from its top.
    m_font.setPixelSize(15);
    m_font.setWeight(QFont::DemiBold);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CStatusPanel::SetSprite(int number) {
    // The icons and lamps at the screen's ratio, like the buttons' art.
    const QImage sprite = LoadSkinImage(number, devicePixelRatioF());
    if (sprite.isNull()) return false;
    SetSpriteImage(sprite);
    return true;
}

void CStatusPanel::SetSpriteImage(const QImage& sprite) {
    // All three replacements read the drawn colours, not each other's results.
    QImage original = sprite.convertToFormat(QImage::Format_ARGB32);
    m_sprite = original;
    // Matching ignores alpha, and the pixel keeps its own. Where two swaps name the same source
    // colour, the later one wins.
    for (const ColourSwap& swap : m_colourMap) {
        if (swap.from == swap.to) continue;
        for (int y = 0; y < original.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(original.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(m_sprite.scanLine(y));
            for (int x = 0; x < original.width(); ++x)
                if ((in[x] & 0xFFFFFF) == (swap.from & 0xFFFFFF))
                    out[x] = (in[x] & 0xFF000000) | (swap.to & 0xFFFFFF);
        }
    }
    update();
}

// The window sets these on every tick of its fastest timer: only a change is repainted.
void CStatusPanel::SetMode(int mode) {
    if (mode == m_mode) return;
    m_mode = mode;
    update();
}

void CStatusPanel::SetState(int state) {
    if (state == m_state) return;
    m_state = state;
    update();
}

void CStatusPanel::SetPlayState(int playState) {
    if (playState == m_playState) return;
    m_playState = playState;
    update();
}

void CStatusPanel::SetTexts(const QString& text1, const QString& text2) {
    if (text1 == m_text1 && text2 == m_text2) return;
    // Drawn, not a label's text: a screen reader reads them as the description.
    setAccessibleDescription(QStringList{text1.trimmed(), text2.trimmed()}.join(u' ').trimmed());
    m_text1 = text1;
    m_text2 = text2;
    update();
}

QRectF CStatusPanel::SpritePixels(const QRect& source) const {
    // The blits are in the 1x sprite's coordinates; a 2x sprite has twice the pixels.
    const qreal r = m_sprite.devicePixelRatio() > 0 ? m_sprite.devicePixelRatio() : 1.0;
    return QRectF(source.x() * r, source.y() * r, source.width() * r, source.height() * r);
}

void CStatusPanel::SetRecordingText(const QString& text) {
    if (text == m_recordingText) return;
    m_recordingText = text;
    update();
}

void CStatusPanel::paintEvent(QPaintEvent*) {
    PaintTexts();
    if (m_recordingText.isEmpty()) return;
    // The sign that a recording runs, right-aligned: a red dot and its time and size.
    QPainter p(this);
    QFont font = m_font;
    font.setPixelSize(13);
    p.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_recordingText);
    const int dot = 10;
    const int left = std::max(0, width() - textWidth - dot - 12);
    p.fillRect(QRect(left, 0, width() - left, height()), QColor::fromRgb(Background()));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 30, 30));
    p.drawEllipse(QRect(left + 2, (height() - dot) / 2, dot, dot));
    p.setPen(QColor(255, 96, 96));
    p.drawText(QRect(left + dot + 6, 0, textWidth + 4, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_recordingText);
}

QRgb CStatusPanel::Background() const {
    QRgb background = qRgb(0, 0, 0);
    for (const ColourSwap& swap : m_colourMap)
        if ((swap.from & 0xFFFFFF) == 0) background = swap.to;
    return background;
}

void CStatusPanel::PaintTexts() {
    QPainter p(this);
    const QRgb background = Background();
    p.fillRect(rect(), QColor::fromRgb(background));
    if (!m_sprite.isNull())
        for (const SpriteBlit& blit : StatusPanelBlits(m_mode, m_state, m_playState))
            p.drawImage(blit.target, m_sprite, SpritePixels(blit.source));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (m_mode != Player) {
        // A word on the connection, over the lamps, which say nothing while it is down.
        if (m_text1.isEmpty()) return;
        const int left = 112;
        p.fillRect(QRect(left, 0, width() - left, height()), QColor::fromRgb(background));
        p.setFont(m_font);
        p.setPen(QColor(255, 200, 64));
        p.drawText(QRect(left + 4, 0, std::max(0, width() - left - 4), height()), flags, m_text1);
        return;
    }
    p.setFont(m_font);
    p.setPen(m_textColour);
    p.drawText(QRect(32, 0, 200, height()), flags, m_text1);
    p.drawText(QRect(252, 0, std::max(0, width() - 252), height()), flags, m_text2);
}

}  // namespace quorvan
