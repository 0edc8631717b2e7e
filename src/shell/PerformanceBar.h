// The performance bar: the frame's spare time, the sound and script load and the cache figures,
// drawn over the screen.
#pragma once

#include <cstdint>

void updatePerformanceBar(int percent, int soundCpu, int vmTime, uint64_t bytesRead, uint64_t bytesCached, int heapSize);
