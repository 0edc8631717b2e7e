// The world the Window and Bitmap natives run in, for one test: an engine made and opened (id
// tables, id ranges, the lump-kind mapping), reports recorded with a debugger without a front-end
// (so fatal reports return and pages register), the native families registered as the engine
// registers them, assets added from host files, and a window opened through Window:open on SDL's
// current video driver. Every bitmap still in the bitmap table and every array is freed when the
// world goes.
#pragma once

#include <cstdint>
#include <string>

#include "support/ScriptReports.h"

class CEngine;

// Destroys every bitmap still in the bitmap table, as Bitmap:destroy does.
void destroyAllBitmaps();

class NativesWorld {
public:
    explicit NativesWorld(const char* name = "natives");
    ~NativesWorld();
    NativesWorld(const NativesWorld&) = delete;
    NativesWorld& operator=(const NativesWorld&) = delete;

    // Window:open(x, y, width, height, 2): a windowed display; false when it did not open.
    bool openWindow(int32_t width, int32_t height, int32_t x = -1, int32_t y = -1);
    // Adds a loose-file asset of a lump kind (1 IMAGE, 2 CAN, 6 FLC, 9 JPG, 10 DATA ...).
    void addAsset(uint32_t id, uint32_t kind, const std::string& hostPath);
    CEngine& engine();

    ScriptReports reports { ScriptReports::Debugger::WITHOUT_FRONT_END };
};
