// SPDX-License-Identifier: GPL-3.0-or-later
// quorvan-make-skin: draws the program's skin art and writes it, with the resource list that
// compiles it in, into a folder (normally src/app/resources/skin).
//
//   quorvan-make-skin OUTPUT_DIR

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "art.h"

using namespace skinart;

namespace {

// Collects every image in one map, then writes each as a PNG and names it in a Qt resource list.
// Draw fills the map, whose keys become the file names, from a table of buttons and from calls for
// the background, icons, status sprite and sliders. main checks its argument, starts Qt, makes the
// folder and then walks the map once, so the PNGs and the entries in skin.qrc come from the same
// keys. The application object has to exist before Draw runs, since some of the art is text and
// needs fonts.
struct Button {
    int number;
    // Size of one frame at 1x, not of the image: a strip holds five frames side by side, so a 26 x
    // 27 key makes a 130 x 27 image, and 260 x 54 at 2x.
    QSize frame;
    Shape shape;
    Glyph glyph;
    // Turns the hovered and pressed frames red. Rows that leave it out get false.
    bool danger = false;
};

std::map<QString, QImage> Draw() {
    const QSize key(26, 27), wide(34, 27), title(22, 22), avi(48, 22);
    const Button buttons[] = {
        {200, key, Shape::Key, Triangles(1, false, false)},  // play
        {282, key, Shape::Key, Triangles(1, true, false)},   // reverse play
        {227, key, Shape::Key, PauseBars()},
        {230, key, Shape::Key, Triangles(2, true, false)},   // rewind
        {231, key, Shape::Key, Triangles(2, false, false)},  // fast forward
        {236, key, Shape::Key, Triangles(1, false, true)},   // next frame
        {237, key, Shape::Key, Triangles(1, true, true)},    // previous frame
        {300, key, Shape::Key, CameraGrid(1)},
        {245, key, Shape::Key, CameraGrid(2)},
        {248, key, Shape::Key, CameraGrid(3)},
        {251, key, Shape::Key, CameraGrid(4)},
        {371, key, Shape::Key, Speaker()},
        {326, key, Shape::Key, StopSquare()},
        {316, key, Shape::Key, RecordDot()},
        {308, key, Shape::Key, Digit(1)},
        {309, key, Shape::Key, Digit(2)},
        {310, key, Shape::Key, Digit(3)},
        {311, key, Shape::Key, Digit(4)},
        {364, key, Shape::Key, Digit(5)},
        {365, key, Shape::Key, Digit(6)},
        {366, key, Shape::Key, Digit(7)},
        {367, key, Shape::Key, Digit(8)},
        {368, key, Shape::Key, Digit(9)},
        {369, key, Shape::Key, Cycle()},  // sequence
        {312, key, Shape::Key, MenuLines()},
        {313, key, Shape::Key, Chevron(true)},
        {314, key, Shape::Key, Chevron(false)},
        {315, key, Shape::Key, Check()},  // select
        {281, wide, Shape::Key, Folder()},
        {242, wide, Shape::Key, Camera()},
        {306, wide, Shape::Key, Plug(false)},  // connect
        {333, wide, Shape::Key, Plug(true)},   // disconnect
        {261, title, Shape::Round, MinimizeBar()},
        {264, title, Shape::Round, CloseCross(), true},
        {359, title, Shape::Round, FilmStrip()},  // player mode
        {360, title, Shape::Round, Globe()},      // client mode
        {374, avi, Shape::Pill, AviLabel(false)},
        {376, avi, Shape::Pill, AviLabel(true)},
    };
    std::map<QString, QImage> out;
    // The buttons also at 2x: their glyphs would blur if a HiDPI screen scaled them up.
    for (const Button& b : buttons) {
        out[QString::number(b.number)] = ButtonStrip(b.frame, b.shape, b.glyph, b.danger);
        // Drawn afresh from the shapes at twice the pixels, not enlarged from the 1x strip. Qt
        // looks for the @2x suffix when it loads an image for a HiDPI screen.
        out[QString::number(b.number) + QStringLiteral("@2x")] =
            ButtonStrip(b.frame, b.shape, b.glyph, b.danger, 2);
    }
    out[QStringLiteral("270")] = SkinBackground();
    out[QStringLiteral("285")] = WindowIconStrip();
    out[QStringLiteral("285@2x")] = WindowIconStrip(2);
    out[QStringLiteral("320")] = StatusSprite();
    out[QStringLiteral("320@2x")] = StatusSprite(2);
    out[QStringLiteral("130")] = AppIcon(256);
    // The 256-pixel icon has the bare number, the smaller ones a suffix such as 130_48. At 16
    // pixels AppIcon leaves out the dark tile and draws the lens larger.
    for (int size : {48, 32, 16}) out[QStringLiteral("130_%1").arg(size)] = AppIcon(size);
    std::map<int, QImage> sliders;
    Sliders(sliders);
    for (auto& [number, image] : sliders) out[QString::number(number)] = image;
    std::map<int, QImage> sharpSliders;
    // Fills only the two position thumbs, 273 and 274. They go into a map of their own because
    // they have the same numbers as the 1x images.
    SlidersAtTwoTimes(sharpSliders);
    for (auto& [number, image] : sharpSliders)
        out[QString::number(number) + QStringLiteral("@2x")] = image;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvan-make-skin OUTPUT_DIR\n");
        return 2;
    }
    // Text needs a font database, and the art must not depend on a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin here, so the variable must be set by now. The final 0 in setenv
    // keeps a value the caller has already set.
    QGuiApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Also makes missing parent folders, and succeeds if the folder is already there.
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "quorvan-make-skin: %s: cannot create the folder\n", argv[1]);
        return 1;
    }
    const auto images = Draw();
    QFile qrc(dir.filePath(QStringLiteral("skin.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "quorvan-make-skin: %s: cannot write\n", qPrintable(qrc.fileName()));
        return 1;
    }
    QTextStream list(&qrc);
    list << "<!-- Written by quorvan-make-skin; the images are drawn by tools/make-skin. -->\n"
         << "<RCC>\n  <qresource prefix=\"/skin\">\n";
    for (const auto& [name, image] : images) {
        const QString file = name + QStringLiteral(".png");
        if (!image.save(dir.filePath(file), "PNG")) {
            std::fprintf(stderr, "quorvan-make-skin: %s: cannot write\n", qPrintable(file));
            return 1;
        }
        // Names in a .qrc file are relative to that file, so the bare name is enough for an image
        // saved beside it.
        list << "    <file>" << file << "</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    return 0;
}
