// The performance bar: each frame, a statistics line in the title of a windowed display and four
// gauges with two indicator squares drawn straight on the display: the frame's spare time, the
// sound's processor load, the script machine's time and the cache's use.
#pragma once

#include <cstdint>

// percent: time left in the frame as a percentage of its period (negative when late); soundCpu:
// the sound output's load in percent; vmTime: milliseconds in the script machine; bytesRead:
// bytes the lump sources read since the last update; bytesCached: bytes in the lump cache;
// heapSize: the cache budget. Nothing without a display.
void updatePerformanceBar(int percent, int soundCpu, int vmTime, uint64_t bytesRead, uint64_t bytesCached, int heapSize);

// Formats into one static buffer and returns it; every call overwrites the previous text.
const char* formatStatic(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
