// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for fuzz_settings: settings files as the viewer writes them, with LF and CR LF line
// breaks, beside other sections and comments, and with values that need quotes.

#include <cstdio>
#include <string>

#include "app/settings.h"
#include "platform/ini_profile.h"

namespace {

using namespace quorvan;

// Binary mode keeps the CR LF breaks and the lone CR as they are given. Testing fclose before
// written closes the file after a short write too.
bool WriteSeed(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (!(f && std::fclose(f) == 0 && written)) {
        std::fprintf(stderr, "seed_settings: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Loading before first makes SaveSettings work on a profile that already has content, as with a
// file edited elsewhere.
std::string Saved(const std::string& before, const Settings& settings) {
    IniProfile profile;
    profile.SetText(before);
    SaveSettings(settings, profile);
    return profile.Text();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_settings DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Fields not set here keep their defaults. The outer blanks, the quotation marks and the CR
    // inside a value are the awkward cases for quoting.
    Settings changed = DefaultSettings();
    changed.capturePath = " /srv/snapshots ";
    changed.dvrName = "\"DVR 7\"";
    changed.timeFormat = "%H:%M\r%S";
    changed.volume = 40000;
    changed.timeoutMs = 15000;
    changed.snapshotFormat = SnapshotFormat::Png;
    changed.language = UiLanguage::English;
    bool ok = WriteSeed(dir + "/defaults.ini", Saved("", DefaultSettings()));
    ok &= WriteSeed(dir + "/changed.ini", Saved("", changed));
    // The text opens with a UTF-8 byte order mark. The escape \xBF ends at the semicolon because
    // that is no hex digit.
    ok &= WriteSeed(dir + "/windows.ini",
                    Saved("\xEF\xBB\xBF; written elsewhere\r\n[Other]\r\nPort=1\r\n\r\n", changed));
    // Covers blanks around the equals sign, a number with letters behind it, single quotes and a
    // section that follows directly.
    ok &= WriteSeed(dir + "/sections.ini",
                    Saved("[quorvanproviewer]\nvolume = 12ab\nDvrName='x'\n[Next]\nMute=1\n",
                          DefaultSettings()));
    return ok ? 0 : 1;
}
