// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skin's palette and the pieces of art the generator draws.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <functional>
#include <map>

#include "app/skin/skin_colours.h"

namespace skinart {

// The program's colours; the status sprite keeps to the accent, its dark shade and black,
// which are the colours its owner may remap.
using namespace quorvan::skincolour;
inline const QColor kKey(255, 0, 255);  // colour key of the volume slider's images

// The panel colour of a skin row, shared by the background and the art laid over it.
QColor SkinRowColour(int row);

enum class State { Normal = 0, Pressed = 1, Hovered = 2, Disabled = 3 };

// Draws an icon into `cell` in `colour`; `state` lets an icon change with the frame.
using Glyph = std::function<void(QPainter&, const QRectF& cell, const QColor& colour, State state)>;

enum class Shape { Key, Round, Pill };

// A five-frame strip: normal, pressed, hovered, disabled and the mask. A danger button
// turns red under the pointer. `scale` 2 draws the same strip with twice the pixels, for
// screens of device pixel ratio 2 ("<number>@2x.png").
QImage ButtonStrip(QSize frame, Shape shape, const Glyph& glyph, bool danger = false,
                   int scale = 1);

QImage SkinBackground();
QImage StatusSprite(int scale = 1);
QImage AppIcon(int size);
QImage WindowIconStrip(int scale = 1);
void Sliders(std::map<int, QImage>& out);
// The round position thumb at 2x; the other slider art is square pixels, which scale up
// as they are.
void SlidersAtTwoTimes(std::map<int, QImage>& out);

// Glyphs.
Glyph Triangles(int count, bool backwards, bool bar);
Glyph PauseBars();
Glyph StopSquare();
Glyph RecordDot();
Glyph CameraGrid(int side);
Glyph Speaker();
Glyph Folder();
Glyph Camera();
Glyph Plug(bool connected);
Glyph Digit(int digit);
Glyph Cycle();
Glyph MenuLines();
Glyph Chevron(bool up);
Glyph Check();
Glyph MinimizeBar();
Glyph CloseCross();
Glyph FilmStrip();
Glyph Globe();
Glyph AviLabel(bool recording);

}  // namespace skinart
