// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_image.h"

#include <QFile>
#include <QString>

// The art is compiled into this static library; the linker keeps it only when it is named.
static void InitSkinResources() {
    // A static local is initialised once, so the resource is registered on the first load only.
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function must stay at global
    // scope.
    static const bool done = [] {
        Q_INIT_RESOURCE(skin);
        return true;
    }();
    (void)done;
}

namespace quorvan {

QImage LoadSkinImage(int number, qreal devicePixelRatio) {
    InitSkinResources();
    if (devicePixelRatio > 1.0) {
        QImage sharp(QStringLiteral(":/skin/%1@2x.png").arg(number));
        if (!sharp.isNull()) {
            sharp = sharp.convertToFormat(QImage::Format_ARGB32);
            // Set to 2 even for a screen ratio of 1.5, because it describes the art: 48 pixels
            // measure 24.
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    QImage image(QStringLiteral(":/skin/%1.png").arg(number));
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

QRgb ColourRefToRgb(uint32_t colour) {
    // 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF, with alpha 255.
    return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QImage WithColourKey(const QImage& image, uint32_t key, int keyX, int keyY) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull()) return out;
    QRgb keyColour;
    if (key == kKeyFromPixel) {
        if (!out.rect().contains(keyX, keyY)) return out;
        keyColour = out.pixel(keyX, keyY);
    } else {
        // The loop compares alpha too, so a key given as a colour matches opaque pixels only.
        keyColour = ColourRefToRgb(key);
    }
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (line[x] == keyColour) line[x] = 0;
    }
    return out;
}

void ReplaceColour(QImage& image, QRgb from, QRgb to) {
    if (from == to) return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // scanLine detaches the image from copies that share its pixels, so those keep the old
        // colour.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (from & 0xFFFFFF))
                line[x] = (line[x] & 0xFF000000) | (to & 0xFFFFFF);
    }
}

}  // namespace quorvan
