// A suite of natives tests on a real window: each test gets a fresh natives world whose window
// (160 × 120 at (40, 30) on the screen, through Window:open) is up on the suite's private X
// server and mapped before the test starts.
#pragma once

#include <memory>
#include <string>

#include "support/NativesWorld.h"
#include "support/XvfbSuite.h"

class NativesWindowSuite : public XvfbSuite {
protected:
    // The world's name, which names its folders.
    explicit NativesWindowSuite(const char* worldName) : m_worldName(worldName) { }
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<NativesWorld> world;
    // The window's X id, as xdotool takes it.
    std::string windowId;

private:
    const char* m_worldName;
};
