// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the main window: every control named, every skinned button
// described, and the sliders as sliders with their value and range, in both modes.

#include <QAccessible>
#include <QAccessibleValueInterface>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "engine/player_engine.h"

namespace quorvan {
namespace {

using namespace apptest;

struct Found {
    QAccessibleInterface* iface;
    QString path;  // the names down to it, for the failure message
};

// Every interface under root, depth first.
void Walk(QAccessibleInterface* iface, const QString& path, std::vector<Found>& out) {
    out.push_back({iface, path});
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child) continue;
        const QObject* object = child->object();
        const QString step =
            object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
        Walk(child, path + " / " + step + " \"" + child->text(QAccessible::Name) + "\"", out);
    }
}

// Panes that only hold other controls need no name of their own.
bool IsContainer(QAccessibleInterface* iface) {
    const QAccessible::Role role = iface->role();
    return iface->childCount() > 0 &&
           (role == QAccessible::Client || role == QAccessible::Pane ||
            role == QAccessible::Grouping || role == QAccessible::Window);
}

std::vector<Found> Tree(QWidget& window) {
    std::vector<Found> all;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    EXPECT_NE(root, nullptr);
    if (root) Walk(root, QStringLiteral("window"), all);
    return all;
}

void ExpectEveryControlNamed(QWidget& window, const char* mode) {
    const std::vector<Found> all = Tree(window);
    int buttons = 0, sliders = 0;
    for (const Found& f : all) {
        const QString name = f.iface->text(QAccessible::Name).trimmed();
        if (!IsContainer(f.iface)) {
            EXPECT_FALSE(name.isEmpty()) << mode << ": unnamed control " << f.path.toStdString()
                                         << " (role " << int(f.iface->role()) << ")";
        }
        if (qobject_cast<CSkinButton*>(f.iface->object())) {
            ++buttons;
            EXPECT_FALSE(f.iface->text(QAccessible::Description).isEmpty())
                << mode << ": undescribed button " << f.path.toStdString();
            // The name is what is said: no mnemonic marks, no shortcut after a tab.
            EXPECT_FALSE(name.contains(QLatin1Char('\t'))) << f.path.toStdString();
            EXPECT_FALSE(name.startsWith(QLatin1Char('&'))) << f.path.toStdString();
        }
        if (f.iface->role() == QAccessible::Slider) ++sliders;
    }
    // Every button of the command table is reached, hidden ones too; and both sliders.
    int made = 0;
    for (const Command& command : Commands()) made += command.button.tooltip ? 1 : 0;
    EXPECT_EQ(buttons, made) << mode;
    EXPECT_EQ(sliders, 2) << mode;
}

TEST(Accessibility, EveryControlOfBothModesHasAName) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    Pump(50);
    ExpectEveryControlNamed(window, "Player");
    window.ToClientMode();
    Pump(50);
    ExpectEveryControlNamed(window, "Client");
}

TEST(Accessibility, ButtonsAreReadByTheirTooltipsWithoutMarksOrKeys) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    const struct {
        int id;
        const char* name;
        const char* description;
    } cases[] = {
        {control::kClose, "Выход", "Закрыть программу, сохранив настройки"},
        {control::kOpenFile, "Открыть", "Открыть файл записи (Ctrl+O)"},
        {control::kPause, "Пауза", "Остановить на текущем кадре (Ctrl+P)"},
        {control::kWindowIcon, "Значок окна", "Двойной щелчок закрывает программу"},
        {kCmdDvrChannel1 + 2, "Канал 3", "Клавиша пульта DVR: Канал 3"},
        {control::kSound, "Звук вкл./откл.", "Выключить или включить звук"},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window.Button(c.id));
        ASSERT_NE(iface, nullptr) << c.id;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.id;
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromUtf8(c.description)) << c.id;
    }
    // The sound button is a toggle, and says so.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Button(control::kSound))->role(),
              QAccessible::CheckBox);
    // A tooltip that changes renames the button: the AVI button while it captures.
    window.Button(control::kAvi)->SetTooltipText(QStringLiteral("Завершить AVI"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Button(control::kAvi))
                  ->text(QAccessible::Name),
              QStringLiteral("Завершить AVI"));
}

// The status bar draws its texts; a screen reader gets them as its description, as they are
// when a recording plays.
TEST(Accessibility, TheStatusBarTellsThePlayStateAndTheTime) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    window.OpenRecording(QString::fromStdString(DemoPath()), false);
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window.StatusBar());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Состояние"));
    ASSERT_TRUE(WaitFor([&] {
        return status->text(QAccessible::Description)
            .startsWith(QStringLiteral("Воспроизведение x 1.0 2026/01/15 10:00:"));
    })) << status->text(QAccessible::Description).toStdString();
    window.CloseRecording();
}

TEST(Accessibility, SlidersHaveTheirRoleValueAndRange) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    CSkinSlider* volume = window.VolumeSlider();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(volume);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Уровень"));
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 65535);
    EXPECT_EQ(value->currentValue().toInt(), volume->GetPos());

    // A screen reader's value moves the thumb and reaches the engine as a key would.
    value->setCurrentValue(20000);
    EXPECT_EQ(volume->GetPos(), 20000);
    EXPECT_EQ(window.Engine().Volume(), 20000u);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("20000"));
    // Out of range is held to the range.
    value->setCurrentValue(70000);
    EXPECT_EQ(volume->GetPos(), 65535);

    // The position bar: named, its range the recording's (none open: 0 to 0), its tooltip
    // (the time) the description.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.PositionBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::Slider);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Позиция записи"));
    window.PositionBar()->SetRange(0, 480);
    window.PositionBar()->SetPos(120);
    window.PositionBar()->setToolTip(QStringLiteral("2026/01/15 10:00:00"));
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 480);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 120);
    EXPECT_EQ(bar->text(QAccessible::Description), QStringLiteral("2026/01/15 10:00:00"));
}

}  // namespace
}  // namespace quorvan
