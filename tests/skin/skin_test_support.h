// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the skinned-control tests: the application object, solid test strips, and
// reading back what a widget drew.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <vector>

#include "app/skin/skin_look.h"

namespace quorvan::skintest {

// One QApplication for the whole program, made before the first widget and deleted after
// the last test; test_main has chosen the offscreen platform.
class WidgetEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        m_app = new QApplication(m_argc, m_argv);
        ApplySkinLook(*m_app);  // as the viewer's application object does
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

  private:
    int m_argc = 1;
    char m_name[16] = "skin_tests";
    char* m_argv[2] = {m_name, nullptr};
    QApplication* m_app = nullptr;
};

// Equal frames of solid colours side by side; with a mask frame appended when given.
inline QImage SolidStrip(const std::vector<QColor>& colours, QSize frame,
                         const QImage& mask = QImage()) {
    const int frames = int(colours.size()) + (mask.isNull() ? 0 : 1);
    QImage strip(frame.width() * frames, frame.height(), QImage::Format_ARGB32);
    QPainter p(&strip);
    for (size_t i = 0; i < colours.size(); ++i)
        p.fillRect(QRect(int(i) * frame.width(), 0, frame.width(), frame.height()), colours[i]);
    if (!mask.isNull()) p.drawImage(int(colours.size()) * frame.width(), 0, mask);
    return strip;
}

inline QImage Solid(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// What the widget shows now, as 32-bit pixels.
inline QImage Shot(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(const QColor& c) {
    return c.rgb() | 0xFF000000u;
}

}  // namespace quorvan::skintest
