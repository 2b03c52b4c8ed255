// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_look.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "skin_colours.h"

namespace quorvan {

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
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(SkinPalette());
}

}  // namespace quorvan
