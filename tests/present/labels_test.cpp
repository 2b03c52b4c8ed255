// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/labels.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <string>

#include "present_test_support.h"

namespace quorvan {

using test::Time;
namespace {

// Tests run with TZ=UTC, so local time is the fields themselves.
TEST(LabelText, EveryRule) {
    const std::string fmt = kDefaultTimeFormat;
    const std::string x128(128, 'x');
    struct Case {
        const char* what;
        int channel;
        FrameTime time;
        bool showTime, hasPicture;
        std::string format;
        std::string want;
    };
    // Channels count from 0 and are shown from 1, and the space after the number stays when no
    // time follows. The year rows mark the borders: year 0 shows no time, years 1 and 1899 show
    // time 0 whatever the other fields hold (even hour 99), and 1900 and 1969 show none. The row
    // past 32-bit seconds is 2^31 seconds after 1970, one more than a signed 32-bit count can
    // hold.
    const Case cases[] = {
        {"time", 1, Time(2010, 3, 15, 16, 23, 28), true, true, fmt, "KAH# 2 2010/03/15 16:23:28"},
        {"show time off", 0, Time(2010, 3, 15, 16, 23, 28), false, true, fmt, "KAH# 1 "},
        {"no picture yet", 2, Time(2010, 3, 15, 16, 23, 28), true, false, fmt, "KAH# 3 "},
        {"year 0", 2, Time(0, 3, 15, 16, 23, 28), true, true, fmt, "KAH# 3 "},
        {"year 1899 is time 0", 0, Time(1899, 12, 31, 23, 59, 59), true, true, fmt,
         "KAH# 1 1970/01/01 00:00:00"},
        {"year 1 is time 0", 15, Time(1, 0, 0, 99, 99, 99), true, true, fmt,
         "KAH# 16 1970/01/01 00:00:00"},
        {"year 1969", 0, Time(1969, 12, 31, 23, 59, 59), true, true, fmt, "KAH# 1 "},
        {"year 1900", 0, Time(1900, 1, 1, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"month 13", 0, Time(2010, 13, 1, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"month 0", 0, Time(2010, 0, 1, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"day 0", 0, Time(2010, 1, 0, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"day 32", 0, Time(2010, 1, 32, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"hour 24", 0, Time(2010, 1, 1, 24, 0, 0), true, true, fmt, "KAH# 1 "},
        {"minute 60", 0, Time(2010, 1, 1, 0, 60, 0), true, true, fmt, "KAH# 1 "},
        {"second 60", 0, Time(2010, 1, 1, 0, 0, 60), true, true, fmt, "KAH# 1 "},
        {"own format", 15, Time(2010, 5, 17, 9, 30, 5), true, true, "%H:%M", "KAH# 16 09:30"},
        {"128 characters fit", 3, Time(2010, 5, 17, 9, 30, 5), true, true, x128, "KAH# 4 " + x128},
        {"129 do not", 3, Time(2010, 5, 17, 9, 30, 5), true, true, x128 + "y", "KAH# 4 "},
        {"empty format", 3, Time(2010, 5, 17, 9, 30, 5), true, true, "", "KAH# 4 "},
        {"past 32-bit seconds", 0, Time(2038, 1, 19, 3, 14, 8), true, true, fmt,
         "KAH# 1 2038/01/19 03:14:08"},
        // Days a month does not have are no date, never the days after the month's end.
        {"31 February", 0, Time(2010, 2, 31, 12, 0, 0), true, true, fmt, "KAH# 1 "},
        {"29 February, common year", 0, Time(2010, 2, 29, 12, 0, 0), true, true, fmt, "KAH# 1 "},
        {"29 February, leap year", 0, Time(2012, 2, 29, 12, 0, 0), true, true, fmt,
         "KAH# 1 2012/02/29 12:00:00"},
        {"29 February 2000", 0, Time(2000, 2, 29, 0, 0, 0), true, true, fmt,
         "KAH# 1 2000/02/29 00:00:00"},
        {"29 February 2100", 0, Time(2100, 2, 29, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"28 February", 0, Time(2010, 2, 28, 23, 59, 59), true, true, fmt,
         "KAH# 1 2010/02/28 23:59:59"},
        {"31 April", 0, Time(2010, 4, 31, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"30 April", 0, Time(2010, 4, 30, 0, 0, 0), true, true, fmt, "KAH# 1 2010/04/30 00:00:00"},
        {"31 November", 0, Time(2010, 11, 31, 0, 0, 0), true, true, fmt, "KAH# 1 "},
        {"31 December", 0, Time(2010, 12, 31, 23, 59, 59), true, true, fmt,
         "KAH# 1 2010/12/31 23:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelLabelText(c.channel, c.time, c.showTime, c.hasPicture, c.format), c.want)
            << c.what;
        // The composite label is the time part alone, under the same conditions.
        char text[kLabelTextCapacity];
        const size_t n = CompositeLabelText(c.time, c.showTime, c.hasPicture, c.format.c_str(),
                                            text, sizeof text);
        // Cuts the channel part off the expected text: for channel 15 it is "KAH# 16 ", 8
        // characters, which leaves "09:30". Where no time is shown, nothing is left and the
        // composite text must be empty.
        const std::string channelPart = "KAH# " + std::to_string(c.channel + 1) + " ";
        EXPECT_EQ(std::string(text, n), c.want.substr(channelPart.size())) << c.what;
    }
}

TEST(LabelText, DaylightSavingFollowsTheZoneRules) {
    // The fields are local time; the zone decides the offset, summer time included.
    const char* saved = getenv("TZ");
    // Copied, because the pointer from getenv may not survive the setenv below.
    const std::string before = saved ? saved : "";
    // A POSIX rule instead of a zone name, so no zone database is needed. CET is one hour ahead of
    // UTC (the sign is reversed in this notation), with CEST from the last Sunday in March to the
    // last Sunday in October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the changed TZ.
    tzset();
    // The hour must come back as given, with only the zone name changing. Taking the July fields
    // for standard time would show 13:00 CEST.
    EXPECT_EQ(FormatLabelTime(Time(2010, 7, 1, 12, 0, 0), "%H:%M %Z"), "12:00 CEST");
    EXPECT_EQ(FormatLabelTime(Time(2010, 1, 1, 12, 0, 0), "%H:%M %Z"), "12:00 CET");
    // Time 0 shown in local time: 01:00 in central Europe.
    EXPECT_EQ(FormatLabelTime(Time(1800, 1, 1, 0, 0, 0), "%Y/%m/%d %H:%M"), "1970/01/01 01:00");
    // The checks above are EXPECTs, so this runs even when one of them fails.
    setenv("TZ", before.c_str(), 1);
    tzset();
}

TEST(LabelText, SmallBuffersStayTerminated) {
    char text[4];
    // A label too long for its buffer is cut: 4 bytes hold 3 characters and the terminator, and
    // the result counts what was written, not what was wanted.
    EXPECT_EQ(ChannelLabelText(9, Time(2010, 1, 1, 0, 0, 0), true, true, kDefaultTimeFormat, text,
                               sizeof text),
              3u);
    EXPECT_STREQ(text, "KAH");
    // This time text has 19 characters and would just fill 20 bytes with its terminator, yet the
    // result is 0. The refusal goes by the buffer's size, not by the length of this text, and
    // unlike the channel label the time is not cut.
    char small[20];
    EXPECT_EQ(FormatLabelTime(Time(2010, 1, 1, 0, 0, 0), kDefaultTimeFormat, small, sizeof small),
              0u);  // too small a buffer for any time text
    EXPECT_STREQ(small, "");
}

TEST(LabelColours, BlackBecomesNearBlack) {
    EXPECT_EQ(NonBlackColour(0), ColourRef(5, 5, 5));
    // The top byte is no part of the colour, so this is black too.
    EXPECT_EQ(NonBlackColour(0xFF000000u), ColourRef(5, 5, 5));
    // Only exact black is replaced; this colour is darker than the replacement and still stays as
    // it is.
    EXPECT_EQ(NonBlackColour(ColourRef(0, 0, 1)), ColourRef(0, 0, 1));
    // Red is the lowest byte and blue the third, so a blue of 128 ends up as the leading 0x80.
    EXPECT_EQ(NonBlackColour(ColourRef(255, 255, 128)), 0x80FFFFu);
    EXPECT_EQ(ColourFromRef(ColourRef(1, 2, 3)), QColor(1, 2, 3));
}

TEST(LabelFont, ArialOfSixteenPixelCells) {
    const QFont font = MakeLabelFont(16, 0, 500, false, "Arial");
    const QFontMetrics metrics(font);
    // A positive height is the character cell, as with the system's font request.
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), 16, 1);
    EXPECT_EQ(font.weight(), 500);
    EXPECT_FALSE(font.italic());
    // fonts-liberation stands in for Arial with the same metrics.
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(family.contains("Liberation Sans") || family.contains("Arial"))
        << family.toStdString();

    // A negative height asks for the em size instead of the cell: -20 gives 20 pixels.
    const QFont em = MakeLabelFont(-20, 0, 700, true, "Arial");
    EXPECT_EQ(em.pixelSize(), 20);
    EXPECT_EQ(em.weight(), 700);
    EXPECT_TRUE(em.italic());
    // A width other than 0 squeezes or stretches the face; 4 is narrow for a 16 pixel cell, so the
    // stretch falls below 100.
    const QFont narrow = MakeLabelFont(16, 4, 400, false, "Arial");
    EXPECT_LT(narrow.stretch(), 100);
}

// Outlined text with binary coverage: the text's own pixels in the text colour, each pixel
// next to them (eight neighbours) in the outline colour, the rest untouched.
TEST(DrawOutlinedText, EightOutlineDrawsThenTheText) {
    QFont font = MakeLabelFont(16, 0, 500, false, "Arial");
    // Without smoothing a pixel is either text or not, so each one has a single right colour.
    font.setStyleStrategy(QFont::NoAntialias);
    const LabelStyle style = MakeLabelStyle(font, ColourRef(255, 255, 128), ColourRef(20, 20, 20));
    const QString text = "KAH# 7 2010/03/15";
    const QColor background(60, 90, 200);

    // The mask holds the bare text, white on black, and tells the loop below which pixels belong
    // to the letters.
    QImage mask(260, 30, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter p(&mask);
        p.setFont(font);
        p.setPen(Qt::white);
        // drawText wants the baseline while DrawOutlinedText takes the top left corner, so the
        // ascent is added to put both texts in the same place.
        p.drawText(QPoint(6, 5 + QFontMetrics(font).ascent()), text);
    }
    QImage out(260, 30, QImage::Format_RGB32);
    out.fill(background);
    {
        QPainter p(&out);
        // Differs from the label's font, so that a font left behind by the drawing would be
        // noticed.
        const QFont before("Courier", 9);
        p.setFont(before);
        DrawOutlinedText(p, style, text, 6, 5);
        EXPECT_EQ(p.font(), before);  // restored
    }
    auto inText = [&](int x, int y) {
        // Neighbours of border pixels lie outside the image (x = 0 asks for -1), where QImage has
        // no pixel to read; they count as no text.
        return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() &&
               mask.pixel(x, y) == QColor(Qt::white).rgb();
    };
    int textPixels = 0, outlinePixels = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            bool near = false;
            // The pixel itself is among the nine looked at, so `near` is true for text pixels as
            // well. That is why the colour choice below asks for text first and the outline count
            // leaves text out.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || inText(x + dx, y + dy);
            const QColor got(out.pixel(x, y));
            const QColor want = inText(x, y) ? QColor(255, 255, 128)
                                : near       ? QColor(20, 20, 20)
                                             : background;
            ASSERT_EQ(got, want) << x << "," << y;
            textPixels += inText(x, y);
            outlinePixels += near && !inText(x, y);
        }
    // With an empty mask a blank image would pass the loop, so a fair amount of text must really
    // have been drawn.
    EXPECT_GT(textPixels, 100);
    EXPECT_GT(outlinePixels, textPixels);
}

TEST(DrawOutlinedText, SwappedStyleTradesRedAndBlue) {
    // The outline has three different parts, so any other exchange than red with blue would show.
    const LabelStyle style =
        MakeLabelStyle(QFont("Arial"), ColourRef(255, 255, 128), ColourRef(20, 30, 40));
    const LabelStyle swapped = SwappedLabelStyle(style);
    EXPECT_EQ(swapped.text, QColor(128, 255, 255));
    EXPECT_EQ(swapped.outline, QColor(40, 30, 20));
    EXPECT_EQ(swapped.ascent, style.ascent);
}

// Smoothed text too: the label, laid out once, shows what nine draws of the text from its
// baseline show (outline neighbours first, the text last).
TEST(DrawOutlinedText, LaidOutTextShowsWhatTextDrawnFromItsBaselineShows) {
    for (const char* face : {"Arial", "Verdana"}) {
        const LabelStyle style = MakeLabelStyle(MakeLabelFont(16, 0, 500, false, face),
                                                ColourRef(255, 255, 128), ColourRef(5, 5, 5));
        const QString text = "KAH# 12 2010/03/15 16:23:28";
        QImage want(300, 30, QImage::Format_RGB32), got(300, 30, QImage::Format_RGB32);
        want.fill(QColor(60, 90, 200));
        got.fill(QColor(60, 90, 200));
        {
            QPainter p(&want);
            p.setFont(style.font);
            // With smoothing, partly covered edge pixels blend with what lies beneath, so the nine
            // draws overlap visibly and the text has to come last, at offset 0, 0.
            const int offsets[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0},
                                       {-1, 1},  {0, 1},  {1, 1},  {0, 0}};
            for (int i = 0; i < 9; ++i) {
                p.setPen(i < 8 ? style.outline : style.text);
                p.drawText(QPoint(6 + offsets[i][0], 5 + style.ascent + offsets[i][1]), text);
            }
        }
        {
            QPainter p(&got);
            // Uses the overload that takes text already laid out by LayOutLabel.
            DrawOutlinedText(p, style, LayOutLabel(style, text), 6, 5);
        }
        EXPECT_TRUE(got == want) << face;
    }
}

// The area a label may touch bounds every pixel it does touch, whatever the font: the
// window takes that area alone from the back buffer after a picture.
TEST(DrawOutlinedText, ExtentHoldsEveryDrawnPixel) {
    struct Case {
        const char* face;
        int height, weight;
        bool italic;
        const char* text;
    };
    const Case cases[] = {
        {"Arial", 16, 500, false, "KAH# 16 2010/03/15 16:23:28"},
        {"Arial", 16, 500, false, "KAH# 1 "},
        {"Verdana", 16, 500, true, "KAH# 7 Wjgq|f"},
        {"Arial", 40, 900, true, "fj/W_Q"},
        {"Arial", -11, 400, false, "\xd0\x9e\xd1\x82\xd0\xbe\xd0\xb1\xd1\x80 2010"},
    };
    // Each with the stated one-pixel outline and the wider ones of large labels: a wider one
    // draws more of the outline colour, and all of it inside the extent.
    for (const Case& c : cases)
        for (int width = 1, outlinePixels = 0; width <= 3; ++width) {
            SCOPED_TRACE(std::string(c.text) + ", outline " + std::to_string(width));
            LabelStyle style =
                MakeLabelStyle(MakeLabelFont(c.height, 0, c.weight, c.italic, c.face),
                               ColourRef(255, 255, 128), ColourRef(20, 20, 20));
            style.outlineWidth = width;
            const QString text = QString::fromUtf8(c.text);
            const QColor background(60, 90, 200);
            QImage out(700, 120, QImage::Format_RGB32);
            out.fill(background);
            const int x = 40, y = 30;
            {
                QPainter p(&out);
                DrawOutlinedText(p, style, text, x, y);
            }
            const CellRect e = OutlinedTextExtent(style, text);
            const CellRect area{x + e.left, y + e.top, x + e.right, y + e.bottom};
            int drawn = 0, outline = 0;
            for (int py = 0; py < out.height(); ++py)
                for (int px = 0; px < out.width(); ++px) {
                    const QColor pixel(out.pixel(px, py));
                    if (pixel == background) continue;
                    ++drawn;
                    outline += pixel == QColor(20, 20, 20);
                    ASSERT_TRUE(area.Contains(px, py))
                        << px << "," << py << " outside " << area.left << "," << area.top << "-"
                        << area.right << "," << area.bottom;
                }
            EXPECT_GT(drawn, 50);
            EXPECT_GT(outline, outlinePixels);
            outlinePixels = outline;
        }
    EXPECT_EQ(OutlinedTextExtent(MakeLabelStyle(QFont(), 1, 1), QString()), CellRect{});
}

}  // namespace
}  // namespace quorvan
