// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' own home: what Qt's dialogs and the viewer remember lands there.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSettings>
#include <cstdlib>
#include <string>

#include "platform/ini_profile.h"

namespace quorvan {
namespace {

TEST(TestHome, QtAndViewerSettingsGoToTheRunsOwnFolder) {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(home && config);
    const std::string configFolder = config;
    EXPECT_EQ(configFolder.rfind(std::string(home) + "/", 0), 0u) << configFolder;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        EXPECT_NE(std::string(home), std::string(user->pw_dir));

    // Where QFileDialog keeps its history.
    QSettings qt(QSettings::UserScope, "QtProject");
    qt.setValue("quorvanTestProbe", 1);
    qt.sync();
    EXPECT_EQ(qt.status(), QSettings::NoError);
    EXPECT_TRUE(qt.fileName().startsWith(QString::fromStdString(configFolder + "/")))
        << qt.fileName().toStdString();
    EXPECT_TRUE(QFileInfo::exists(qt.fileName()));

    EXPECT_EQ(ProfilePath().rfind(configFolder + "/", 0), 0u) << ProfilePath();
}

}  // namespace
}  // namespace quorvan
