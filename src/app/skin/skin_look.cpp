// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_look.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "skin_colours.h"

namespace quorvan {
namespace {

// Fusion outlines the default button and the focused one alike, so the focus on "Ок" would
// not show; a ring inside the button marks the keyboard's focus on any button.
class SkinStyle : public QProxyStyle {
  public:
    SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // An etched shadow under greyed text reads as a blur on the dark ground.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_EtchDisabledText || hint == SH_DitherDisabledText) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButtonBevel) return;
        const State focus = State_HasFocus | State_KeyboardFocusChange;
        if ((option->state & focus) != focus) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(3, 3, -4, -4));
        painter->restore();
    }
};

}  // namespace

QPalette SkinPalette() {
    using namespace skincolour;
    QPalette p;
    const auto both = [&p](QPalette::ColorRole role, const QColor& colour) {
        p.setColor(QPalette::Active, role, colour);
        p.setColor(QPalette::Inactive, role, colour);
    };
    // The title bar's grey for the ground, so that Fusion's frames (a shade darker than the
    // ground) still show; fields sunk into it in the window's own dark.
    p.setColor(QPalette::All, QPalette::Window, kTitleTop);
    p.setColor(QPalette::All, QPalette::Base, kFrame);
    p.setColor(QPalette::All, QPalette::AlternateBase, kPanel);
    p.setColor(QPalette::All, QPalette::Button, kTitleTop.lighter(115));
    p.setColor(QPalette::All, QPalette::ToolTipBase, kTitleTop);
    p.setColor(QPalette::All, QPalette::ToolTipText, kIcon);
    // Fusion's bevels and frames.
    p.setColor(QPalette::All, QPalette::Light, kTitleTop.lighter(150));
    p.setColor(QPalette::All, QPalette::Midlight, kTitleTop.lighter(120));
    p.setColor(QPalette::All, QPalette::Mid, kPanel.darker(120));
    p.setColor(QPalette::All, QPalette::Dark, kOutline.lighter(150));
    p.setColor(QPalette::All, QPalette::Shadow, kOutline);
    // The accent marks the focus and the selection; the text on it is the skin's black.
    p.setColor(QPalette::All, QPalette::Highlight, kAccent);
    p.setColor(QPalette::All, QPalette::HighlightedText, kOutline);
    p.setColor(QPalette::All, QPalette::Link, kAccent);
    p.setColor(QPalette::All, QPalette::LinkVisited, kAccent.darker(130));
    p.setColor(QPalette::All, QPalette::BrightText, kRed);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        both(role, kIcon);
    both(QPalette::PlaceholderText, kTextDisabled);
    // Greyed but still readable on the dark ground.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, kTextDisabled);
    p.setColor(QPalette::Disabled, QPalette::Button, kTitleTop);
    p.setColor(QPalette::Disabled, QPalette::Base, kTitleTop);
    p.setColor(QPalette::Disabled, QPalette::Highlight, kAccentDark);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, kTextDisabled);
    return p;
}

void ApplySkinLook(QApplication& app) {
    app.setStyle(new SkinStyle);  // the application owns it
    app.setPalette(SkinPalette());
}

}  // namespace quorvan
