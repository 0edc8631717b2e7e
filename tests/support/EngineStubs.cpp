// The engine's recording neighbours for tests.
#include "support/EngineStubs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/Engine.h"

// Every stub appends here; EngineForTest clears it when a test begins.
std::vector<std::string> neighbourCalls;
std::vector<BoxCapture::Box> BoxCapture::boxes;

bool RecordingBuffer::lock()
{
    // locks counts calls, not successes: it goes up even when memory.lock fails, so a test sees
    // whether each lock was paired with an unlock.
    ++locks;
    return memory.lock();
}

void RecordingBuffer::unlock()
{
    --locks;
    memory.unlock();
}

void RecordingBuffer::present(int32_t x, int32_t y, const RECT& source, uint32_t)
{
    // Records size rather than corners: source {10, 20, 50, 60} presented at 0,0 gives "present
    // 0,0 40x40".
    neighbourCalls.push_back("present " + std::to_string(x) + "," + std::to_string(y) + " "
        + std::to_string(source.right - source.left) + "x" + std::to_string(source.bottom - source.top));
}

void RecordingDisplay::fillRect(const RECT& rect, uint32_t colour)
{
    neighbourCalls.push_back("fillRect " + std::to_string(rect.left) + "," + std::to_string(rect.top) + ","
        + std::to_string(rect.right) + "," + std::to_string(rect.bottom) + " " + std::to_string(colour));
}

void RecordingSink::write(uint32_t, const char* fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    // Text beyond 4095 characters is cut off, and a formatting error adds nothing.
    if (std::vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    va_end(args);
    console += text;
}

namespace {

int captureBox(const MessageBoxRequest& box)
{
    // A null caption or text is stored as "".
    BoxCapture::boxes.push_back({ box.caption ? box.caption : "", box.text ? box.text : "" });
    return defaultAnswerOf(box.request);
}

}

BoxCapture::BoxCapture()
{
    // Each capture starts with an empty list, since boxes is static and shared by all captures.
    boxes.clear();
    setMessageBoxPresenter(captureBox);
}

BoxCapture::~BoxCapture()
{
    setMessageBoxPresenter(nullptr);
}

EngineForTest::EngineForTest(const char* name)
{
    neighbourCalls.clear();
    // The records are cleared before the engine is created, so they hold only this test's calls.
    EXPECT_TRUE(createInstance(name));
}

EngineForTest::~EngineForTest()
{
    if (CEngine* engine = getEngine())
        engine->soundManager = nullptr;
    destroyInstance();
}

