// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Base of the tests that play through SDL: SDL's dummy driver unless the environment picks
// another, and the environment as it was afterwards (a test may switch to the disk driver).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorvan::fixtures {

class SdlAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        m_hadDriver = driver != nullptr;
        m_savedDriver = driver ? driver : "";
        if (!driver) setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        if (m_hadDriver)
            setenv("SDL_AUDIODRIVER", m_savedDriver.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

  private:
    std::string m_savedDriver;
    bool m_hadDriver = false;
};

}  // namespace quorvan::fixtures
