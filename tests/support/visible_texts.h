// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts a person can read on a window: for checking that every one of them is in the
// language installed. Header only, for the test programs that have Qt Widgets.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include "app/ui_language.h"

namespace quorvan::fixtures {

// The items' texts, down every sub-menu (a menu shows no tooltips).
inline void AddMenuTexts(const QMenu& menu, QStringList* texts) {
    *texts << menu.title();
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        *texts << action->text();
        if (const QMenu* sub = action->menu()) AddMenuTexts(*sub, texts);
    }
}

inline QStringList MenuTexts(const QMenu& menu) {
    QStringList texts;
    AddMenuTexts(menu, &texts);
    texts.removeAll(QString());
    return texts;
}

// The window title, tooltips, labels, buttons, group titles, tab titles, combo items,
// spin-box affixes and line-edit placeholders of the widget and its children, and the texts
// of the menus they hold. Line edits' and lists' contents are the user's data (paths, names
// of folders), not the program's texts, and are left out.
inline QStringList VisibleTexts(const QWidget& root) {
    QStringList texts;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) widgets << child;
    for (const QWidget* w : widgets) {
        if (w->isWindow()) texts << w->windowTitle();
        texts << w->toolTip() << w->statusTip() << w->whatsThis();
        if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->placeholderText();
        if (auto* spin = qobject_cast<const QSpinBox*>(w))
            texts << spin->prefix() << spin->suffix();
        if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            texts << spin->specialValueText();
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        if (auto* tabs = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
        if (auto* menu = qobject_cast<const QMenu*>(w)) AddMenuTexts(*menu, &texts);
    }
    texts.removeAll(QString());
    return texts;
}

inline bool HasCyrillic(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x052F) return true;
    return false;
}

// The texts with a Cyrillic letter, but for the name of Russian in itself, which the
// language choice shows in every language.
inline QStringList RussianTexts(const QStringList& texts) {
    const QString russianName = QString::fromUtf8(NativeLanguageName(UiLanguage::Russian));
    QStringList found;
    for (const QString& text : texts)
        if (text != russianName && HasCyrillic(text)) found << text;
    return found;
}

}  // namespace quorvan::fixtures
