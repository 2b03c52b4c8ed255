// SPDX-License-Identifier: GPL-3.0-or-later
// Settings that load save back equal: the file read at start, written at exit and read at
// the next start gives the same settings, whatever the text held.

#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::TempFolder;
using fixtures::WriteFileText;

TEST(SettingsRoundTrip, WhatLoadsSavesBackEqual) {
    const char* const texts[] = {
        // A lone CR inside a value and at its end, in files of both line breaks.
        "[QuorvanProViewer]\nTime Format=%H:%M\r%S\nDvrName=DVR\r\r\n",
        "[QuorvanProViewer]\r\nTime Format=%H:%M\r%S\r\nDvrName=DVR\r\r\n",
        // Values that only quotes keep: blanks at the ends, quotes of their own.
        "[QuorvanProViewer]\nCapture Path=\" /srv/x \"\nDvrName=\"\"DVR 7\"\"\n",
        // A first line that ends in a CR of its own, and no section at all.
        "\xEF\r\r\xEF\r\r",
    };
    TempFolder folder;
    const std::string path = folder / "quorvan-viewer.INI";
    for (const char* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        WriteFileText(path, text);
        const Settings loaded = LoadSettingsFile(path);
        std::string why;
        ASSERT_TRUE(SaveSettingsFile(loaded, path, &why)) << why;
        EXPECT_EQ(LoadSettingsFile(path), loaded);
    }
    // The values themselves, as the file gave them.
    WriteFileText(path, texts[0]);
    const Settings crs = LoadSettingsFile(path);
    EXPECT_EQ(crs.timeFormat, "%H:%M\r%S");
    EXPECT_EQ(crs.dvrName, "DVR\r");
    WriteFileText(path, texts[2]);
    const Settings quoted = LoadSettingsFile(path);
    EXPECT_EQ(quoted.capturePath, " /srv/x ");
    EXPECT_EQ(quoted.dvrName, "\"DVR 7\"");
}

}  // namespace
}  // namespace quorvan
