// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_labels.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace quorvan {

namespace {

// Adding 0.5 makes the truncating cast round to nearest, so 99.6 gives 100. Clamping comes first
// because casting an out-of-range float to a byte is undefined.
uint8_t Clamp(float v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

}  // namespace

ExportLabels::ExportLabels()
    : m_style(MakeLabelStyle(MakeLabelFont(16, 0, 500, false, QStringLiteral("Arial")),
                             ColourRef(255, 255, 128), NonBlackColour(0))) {}

// Renders the label into m_text, then blends that image into the frame's three planes in place.
// m_label and m_text are reused between calls, so one object cannot serve two draws at once.
void ExportLabels::Draw(const YuvPlanes& frame, int x, int y, int channel, const FrameTime& time) {
    const size_t length =
        ChannelLabelText(channel, time, true, true, kDefaultTimeFormat, m_label, sizeof m_label);
    const QString text = QString::fromLatin1(m_label, qsizetype(length));
    const QFontMetrics metrics(m_style.font);
    // The outline reaches one pixel beyond the text on every side.
    const int w = metrics.horizontalAdvance(text) + 4, h = metrics.height() + 4;
    // The image only ever grows, which spares an allocation when the text changes width from call
    // to call.
    if (m_text.width() < w || m_text.height() < h)
        m_text = QImage(std::max(w, m_text.width()), std::max(h, m_text.height()),
                        QImage::Format_ARGB32_Premultiplied);
    // Clears the whole image, including any part wider than this label, so no pixels of an
    // earlier, longer text show through.
    m_text.fill(Qt::transparent);
    {
        QPainter painter(&m_text);
        DrawOutlinedText(painter, m_style, text, 1, 1);
    }

    // Blends the premultiplied label over the frame, from (x - 1, y - 1); even corners so
    // that every 2 x 2 chroma sample is covered by whole label pixels.
    const int left = (x - 1) & ~1, top = (y - 1) & ~1;
    // What the rounding to even took off: x = 10 gives left 8 and shiftX 1, so the label's first
    // column still lands on frame column 9.
    const int shiftX = (x - 1) - left, shiftY = (y - 1) - top;
    // The + 1 rounds the end up to even, so a last half-covered block is included. A frame of odd
    // width, such as 101, is drawn only up to column 100.
    const int right = std::min(frame.width, left + w + shiftX + 1) & ~1;
    const int bottom = std::min(frame.height, top + h + shiftY + 1) & ~1;
    // Blocks can begin before the label or end after it; those positions read as transparent.
    auto pixel = [&](int fx, int fy) -> QRgb {
        const int lx = fx - left - shiftX, ly = fy - top - shiftY;
        if (lx < 0 || ly < 0 || lx >= m_text.width() || ly >= m_text.height()) return 0;
        return reinterpret_cast<const QRgb*>(m_text.constScanLine(ly))[lx];
    };
    // A label partly above or left of the frame is cut at 0, which is even too, so blocks stay
    // aligned with the chroma samples.
    for (int fy = std::max(top, 0); fy < bottom; fy += 2) {
        for (int fx = std::max(left, 0); fx < right; fx += 2) {
            float sa = 0, sr = 0, sg = 0, sb = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = pixel(fx + dx, fy + dy);
                    const float a = qAlpha(p) / 255.0f;
                    if (a == 0) continue;
                    const float r = float(qRed(p)), g = float(qGreen(p)), b = float(qBlue(p));
                    uint8_t& luma = frame.data[0][(fy + dy) * frame.pitch[0] + fx + dx];
                    // The colours are already multiplied by alpha, so only the frame's luma and
                    // the offset 16 are weighted here. Opaque white gives 16 + 0.859 x 255, about
                    // 235.
                    luma = Clamp(luma * (1 - a) + 16 * a + 0.257f * r + 0.504f * g + 0.098f * b);
                    sa += a, sr += r, sg += g, sb += b;
                }
            }
            if (sa == 0) continue;
            // Dividing by 4 counts the skipped transparent pixels as well: one opaque pixel in a
            // block gives sa = 0.25, and the chroma keeps three quarters of its old value.
            sa /= 4, sr /= 4, sg /= 4, sb /= 4;
            uint8_t& cb = frame.data[1][(fy / 2) * frame.pitch[1] + fx / 2];
            uint8_t& cr = frame.data[2][(fy / 2) * frame.pitch[2] + fx / 2];
            // Each row's colour weights sum to zero, so a grey label pulls the chroma towards the
            // neutral 128.
            cb = Clamp(cb * (1 - sa) + 128 * sa - 0.148f * sr - 0.291f * sg + 0.439f * sb);
            cr = Clamp(cr * (1 - sa) + 128 * sa + 0.439f * sr - 0.368f * sg - 0.071f * sb);
        }
    }
}

}  // namespace quorvan
