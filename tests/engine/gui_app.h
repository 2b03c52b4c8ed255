// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one QGuiApplication of the engine tests that draw through the real video window
// (fonts and painters on text need it; test_main has chosen the offscreen platform).

#include <QGuiApplication>

namespace quorvan::test {

inline void EnsureGuiApp() {
    static int argc = 1;
    static char name[] = "quorvan_engine_tests";
    static char* argv[] = {name, nullptr};
    // Made once and kept for the whole program, whichever test needs it first.
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace quorvan::test
