// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files of any text: what loads must save back equal. The settings read from the
// text are written into it as the viewer does at exit; reading that again gives the same
// settings, and saving those changes nothing more.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "platform/ini_profile.h"

namespace {

using namespace quorvan;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The folders' defaults come from HOME; one fixed value keeps every run the same.
    setenv("HOME", "/home/fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    IniProfile first;
    first.SetText(input);
    const Settings loaded = LoadSettings(first);
    SaveSettings(loaded, first);

    IniProfile second;
    second.SetText(first.Text());
    const Settings reloaded = LoadSettings(second);
    Check(reloaded == loaded);
    // Saving again changes no setting, and from then on not a byte: a first line that ends
    // in a CR of its own may turn the file's line breaks into CR LF once.
    SaveSettings(reloaded, second);
    const std::string again = second.Text();
    IniProfile third;
    third.SetText(again);
    Check(third.Text() == again);
    Check(LoadSettings(third) == loaded);
    return 0;
}
