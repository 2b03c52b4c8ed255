// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// On-screen text of the video cells: the channel label "KAH# n " with the picture's time,
// the time text alone for the AVI composite, the label font and the outlined drawing.

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/frame_model.h"
#include "present/layout.h"

class QPainter;

namespace quorvan {

// Colours are kept as the settings and the engine pass them: 0x00BBGGRR.
constexpr uint32_t ColourRef(int r, int g, int b) {
    return uint32_t(r & 255) | uint32_t(g & 255) << 8 | uint32_t(b & 255) << 16;
}
// Pure black would vanish against the cells' black, so it is stored as RGB(5,5,5).
constexpr uint32_t NonBlackColour(uint32_t colour) {
    colour &= 0xFFFFFF;
    return colour == 0 ? ColourRef(5, 5, 5) : colour;
}
QColor ColourFromRef(uint32_t colour);

constexpr const char* kDefaultTimeFormat = "%Y/%m/%d %H:%M:%S";
constexpr size_t kMaxTimeText = 128;                          // characters of a formatted time
constexpr size_t kLabelTextCapacity = 16 + kMaxTimeText + 1;  // channel part, time, NUL

// The picture's time as text in the strftime-style format, into out (cap bytes, at least
// kMaxTimeText + 1). A year below 1900 stands for time 0 (1 January 1970 00:00:00 UTC,
// shown in local time). Fields that do not make a local calendar time from 1970 on (month
// outside 1-12, a day that its month does not have, such as 31 February, hour above 23,
// minute or second above 59, a year from 1900 to 1969) give an empty text, as does a
// result longer than kMaxTimeText. Returns the
// length; out always ends with a NUL.
size_t FormatLabelTime(const FrameTime& time, const char* format, char* out, size_t cap);
std::string FormatLabelTime(const FrameTime& time, const std::string& format);

// The fields of a time that its text is made of (FormatLabelTime reads neither the day of the
// week nor the milliseconds): times equal in these have equal texts.
constexpr FrameTime LabelTimeKey(FrameTime time) {
    time.dayOfWeek = 0;
    time.milliseconds = 0;
    return time;
}

// Whether a label carries the time: show time on, a year other than 0, and a picture.
constexpr bool LabelHasTime(bool showTime, const FrameTime& time, bool hasPicture) {
    return showTime && time.year != 0 && hasPicture;
}

// "KAH# <channel+1> " followed by the time text when LabelHasTime. Returns the length.
size_t ChannelLabelText(int channel, const FrameTime& time, bool showTime, bool hasPicture,
                        const char* format, char* out, size_t cap);
std::string ChannelLabelText(int channel, const FrameTime& time, bool showTime, bool hasPicture,
                             const std::string& format);
// Whether a label whose extent (OutlinedTextExtent) is drawn from x stays left of `right`.
// A label that does not would run into the next cell, whose next picture cuts it off there:
// it shows its channel part alone, as with the time switched off.
constexpr bool LabelFits(const CellRect& extent, int x, int right) {
    return x + extent.right <= right;
}
// The time text alone under the same conditions, else empty (labels of the AVI composite).
size_t CompositeLabelText(const FrameTime& time, bool showTime, bool hasPicture, const char* format,
                          char* out, size_t cap);

// Text needs the font database of a running QGuiApplication. Without one (engine tests,
// tools) labels are left out and the rest of the drawing goes on.
bool TextAvailable();

// The label font as the system's font request gives it: height > 0 is the character cell
// (ascent + descent), height < 0 the character height alone, 0 the default of 16; width 0
// keeps the font's own proportions, otherwise the average character width; weight 100-900
// (0 means normal).
QFont MakeLabelFont(int height, int width, int weight, bool italic, const QString& face);

// The cell the label font's stated size is for: one of the four cells of the standard
// 640 x 448 video area.
constexpr int kLabelCellWidth = 320;
constexpr int kLabelCellHeight = 224;
// The label font for a cell: the font as given in a cell of that size or a smaller one, and
// grown with a larger cell (by the smaller of its width and height ratios), so that a label
// keeps its size against the picture in the single view, maximised and at full screen.
QFont LabelFontForCell(const QFont& font, int cellWidth, int cellHeight);
// The outline's width for a cell: the stated pixel in cells less than one and a half times
// the stated one, then as many pixels as the font has grown times, at most 3.
int LabelOutlineForCell(int cellWidth, int cellHeight);

struct LabelStyle {
    QFont font;
    int ascent = 0;  // baseline distance below the text's top edge
    QColor text;
    QColor outline;
    int outlineWidth = 1;  // pixels around the text; 1 is the eight stated draws
};
LabelStyle MakeLabelStyle(const QFont& font, uint32_t textColour, uint32_t outlineColour);
// The same style for surfaces that hold blue where red belongs (the Bgr565 display), so
// that text drawn on them shows in its own colours.
LabelStyle SwappedLabelStyle(const LabelStyle& style);

// The text with its top-left corner at (x, y): eight times in the outline colour at the
// eight neighbouring positions (top row left to right, then left and right, then the
// bottom row), then once in the text colour, on a transparent background. The painter's
// font and pen are restored afterwards.
void DrawOutlinedText(QPainter& painter, const LabelStyle& style, const QString& text, int x,
                      int y);
// The same for a text laid out beforehand (LayOutLabel with the style's font): the nine
// draws then cost no shaping of their own.
void DrawOutlinedText(QPainter& painter, const LabelStyle& style, const QStaticText& text, int x,
                      int y);
QStaticText LayOutLabel(const LabelStyle& style, const QString& text);
// A laid-out text holds the font engines of the thread that laid it out, and their font files
// are closed when that thread ends: a layout is drawn only on its own thread. This tells the
// threads apart, by a number no later thread gets again (a system thread id may come back).
uint64_t LayoutThreadTag();
// Every pixel that DrawOutlinedText may touch for the text, relative to its top-left
// corner (x, y): the glyphs' ink and advance, the outline around them and a margin for
// smoothed edges. Empty when nothing would be drawn.
CellRect OutlinedTextExtent(const LabelStyle& style, const QString& text);

}  // namespace quorvan
