// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/labels.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace quorvan {

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColourFromRef(uint32_t colour) {
    return QColor(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
}

namespace {

// The month must already be known to lie in 1-12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Local calendar fields to seconds since 1970, or false when the fields are no such time.
// A day past the end of its month is no date: mktime would carry it into the next month.
bool ToCalendarTime(const FrameTime& t, std::time_t* out) {
    if (t.year < 1900) {
        *out = 0;
        return true;
    }
    // The month range is tested before DaysInMonth is called, which keeps its table index in
    // bounds.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    fields.tm_isdst = -1;  // daylight saving as the system's zone rules say
    const std::time_t seconds = std::mktime(&fields);
    // A local time just after midnight on 1 January 1970 can fall before the epoch: 00:30 in a
    // zone one hour ahead of UTC is -1800, and is refused.
    if (seconds == static_cast<std::time_t>(-1) || seconds < 0) return false;
    *out = seconds;
    return true;
}

// Ends the text at n or at the last byte of the buffer, whichever comes first, and returns the
// length kept. With cap 8 and n 20 the NUL goes to out[7] and the result is 7.
size_t Terminate(char* out, size_t cap, size_t n) {
    if (cap == 0) return 0;
    n = std::min(n, cap - 1);
    out[n] = 0;
    return n;
}

}  // namespace

size_t FormatLabelTime(const FrameTime& time, const char* format, char* out, size_t cap) {
    if (!out || cap == 0) return 0;
    out[0] = 0;
    // The whole time text must be able to fit, so a smaller buffer gets an empty text, not a cut
    // one.
    if (!format || cap < kMaxTimeText + 1) return 0;
    std::time_t seconds = 0;
    if (!ToCalendarTime(time, &seconds)) return 0;
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return 0;
    // strftime gives 0 when the text does not fit, which leaves the time out.
    const size_t n = std::strftime(out, kMaxTimeText + 1, format, &local);
    // After a result of 0 the buffer's contents are unspecified; writing the NUL at n makes the
    // text empty again.
    return Terminate(out, cap, n);
}

std::string FormatLabelTime(const FrameTime& time, const std::string& format) {
    char text[kMaxTimeText + 1];
    const size_t n = FormatLabelTime(time, format.c_str(), text, sizeof text);
    return std::string(text, n);
}

size_t ChannelLabelText(int channel, const FrameTime& time, bool showTime, bool hasPicture,
                        const char* format, char* out, size_t cap) {
    if (!out || cap == 0) return 0;
    const int n = std::snprintf(out, cap, "KAH# %d ", channel + 1);
    if (n < 0) return Terminate(out, cap, 0);
    // snprintf returns the length it wanted, not what it wrote. For "KAH# 1 " and cap 6 it returns
    // 7, which is cut to the 5 characters present.
    size_t length = Terminate(out, cap, size_t(n));
    // The time is added whole or not at all. kLabelTextCapacity is 145, so a channel part of up to
    // 16 characters leaves the 129 bytes needed here.
    if (LabelHasTime(showTime, time, hasPicture) && cap - length >= kMaxTimeText + 1)
        length += FormatLabelTime(time, format, out + length, cap - length);
    return length;
}

std::string ChannelLabelText(int channel, const FrameTime& time, bool showTime, bool hasPicture,
                             const std::string& format) {
    char text[kLabelTextCapacity];
    const size_t n =
        ChannelLabelText(channel, time, showTime, hasPicture, format.c_str(), text, sizeof text);
    return std::string(text, n);
}

size_t CompositeLabelText(const FrameTime& time, bool showTime, bool hasPicture, const char* format,
                          char* out, size_t cap) {
    if (!out || cap == 0) return 0;
    out[0] = 0;
    if (!LabelHasTime(showTime, time, hasPicture)) return 0;
    return FormatLabelTime(time, format, out, cap);
}

// The cast gives null both when there is no application object and when it is a plain
// QCoreApplication.
bool TextAvailable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QFont MakeLabelFont(int height, int width, int weight, bool italic, const QString& face) {
    QFont font(face);
    font.setItalic(italic);
    font.setWeight(QFont::Weight(weight <= 0 ? 400 : std::clamp(weight, 100, 900)));
    // Font metrics are out of reach here, so a positive height is used directly as the pixel size.
    if (!TextAvailable()) {
        font.setPixelSize(height < 0 ? -height : height == 0 ? 16 : height);
    } else if (height < 0) {
        font.setPixelSize(-height);
    } else {
        // A positive height is the whole character cell; find the em size that gives it.
        const int cell = height == 0 ? 16 : height;
        QFont probe = font;
        // Measuring at a large size keeps rounding errors small. If 256 pixels give a cell of 300,
        // a wanted cell of 16 becomes 16 * 256 / 300 = 13.65, rounded to 14.
        probe.setPixelSize(256);
        const QFontMetrics metrics(probe);
        const int probeCell = metrics.ascent() + metrics.descent();
        const int pixels =
            probeCell > 0 ? int(std::lround(double(cell) * 256.0 / probeCell)) : cell;
        font.setPixelSize(std::max(1, pixels));
    }
    // This has to follow the size choice, because the average width is measured at the final size.
    // A wanted width of 6 against an average of 8 gives a stretch of 75 percent.
    if (width > 0 && TextAvailable()) {
        const QFontMetrics metrics(font);
        const int average = metrics.averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(int(std::lround(100.0 * width / average)), 1, 4000));
    }
    return font;
}

QFont LabelFontForCell(const QFont& font, int cellWidth, int cellHeight) {
    const double scale =
        std::min(double(cellWidth) / kLabelCellWidth, double(cellHeight) / kLabelCellHeight);
    if (!(scale > 1.0)) return font;
    QFont grown = font;
    if (font.pixelSize() > 0)
        grown.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    else if (font.pointSizeF() > 0)
        grown.setPointSizeF(font.pointSizeF() * scale);
    return grown;
}

int LabelOutlineForCell(int cellWidth, int cellHeight) {
    const double scale =
        std::min(double(cellWidth) / kLabelCellWidth, double(cellHeight) / kLabelCellHeight);
    return std::clamp(int(std::lround(scale)), 1, 3);
}

LabelStyle MakeLabelStyle(const QFont& font, uint32_t textColour, uint32_t outlineColour) {
    LabelStyle style;
    style.font = font;
    // Without metrics the ascent is estimated at four fifths of the pixel size, so 16 gives 12.
    style.ascent = TextAvailable() ? QFontMetrics(font).ascent() : font.pixelSize() * 4 / 5;
    style.text = ColourFromRef(textColour);
    style.outline = ColourFromRef(outlineColour);
    return style;
}

// Only red and blue change places; font and ascent stay, so an extent measured with either style
// is the same.
LabelStyle SwappedLabelStyle(const LabelStyle& style) {
    LabelStyle swapped = style;
    swapped.text = QColor(style.text.blue(), style.text.green(), style.text.red());
    swapped.outline = QColor(style.outline.blue(), style.outline.green(), style.outline.red());
    return swapped;
}

QStaticText LayOutLabel(const LabelStyle& style, const QString& text) {
    QStaticText laidOut(text);
    // Otherwise Qt could take text that looks like markup for rich text.
    laidOut.setTextFormat(Qt::PlainText);
    // Prepared for an untransformed painter; drawing under another transform or font makes Qt lay
    // the text out again.
    if (TextAvailable()) laidOut.prepare(QTransform(), style.font);
    return laidOut;
}

uint64_t LayoutThreadTag() {
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t tag = next++;
    return tag;
}

void DrawOutlinedText(QPainter& painter, const LabelStyle& style, const QString& text, int x,
                      int y) {
    if (text.isEmpty() || !TextAvailable()) return;
    DrawOutlinedText(painter, style, LayOutLabel(style, text), x, y);
}

void DrawOutlinedText(QPainter& painter, const LabelStyle& style, const QStaticText& text, int x,
                      int y) {
    if (text.text().isEmpty() || !TextAvailable()) return;
    const QFont previousFont = painter.font();
    const QPen previousPen = painter.pen();
    const Qt::BGMode previousMode = painter.backgroundMode();
    painter.setFont(style.font);
    painter.setBackgroundMode(Qt::TransparentMode);
    static constexpr int kOutline[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                           {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    // Laid-out text is placed by its top-left corner; the baseline is the style's ascent
    // below it, as for the text drawn from its baseline.
    painter.setPen(style.outline);
    if (style.outlineWidth <= 1) {
        for (const auto& d : kOutline) painter.drawStaticText(QPoint(x + d[0], y + d[1]), text);
    } else {
        // A wider outline for a large label: every point of the square around the text, row
        // by row, so that thin strokes leave no gap between the text and its outline.
        const int t = style.outlineWidth;
        for (int dy = -t; dy <= t; ++dy)
            for (int dx = -t; dx <= t; ++dx)
                if (dx || dy) painter.drawStaticText(QPoint(x + dx, y + dy), text);
    }
    painter.setPen(style.text);
    painter.drawStaticText(QPoint(x, y), text);
    painter.setBackgroundMode(previousMode);
    painter.setPen(previousPen);
    painter.setFont(previousFont);
}

CellRect OutlinedTextExtent(const LabelStyle& style, const QString& text) {
    if (text.isEmpty() || !TextAvailable()) return {};
    const QFontMetrics metrics(style.font);
    // The ink may reach left of the origin or past the advance (italics, overhangs).
    QRect area = metrics.boundingRect(text).translated(0, style.ascent);
    area = area.united(QRect(0, 0, metrics.horizontalAdvance(text), metrics.height()));
    const int outline = std::max(1, style.outlineWidth);
    constexpr int kSmoothing = 2;
    area.adjust(-outline - kSmoothing, -outline - kSmoothing, outline + kSmoothing,
                outline + kSmoothing);
    return CellRect{area.left(), area.top(), area.left() + area.width(),
                    area.top() + area.height()};
}

}  // namespace quorvan
