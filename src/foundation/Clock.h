// The millisecond clock of the engine: a monotonic count from an arbitrary origin, wrapping at
// 32 bits. Safe to read from any thread.
#pragma once

unsigned getMilliseconds();
// The script machine's clock (the profiler's): getMilliseconds unless replaced.
unsigned vmGetMilliseconds();
// Replaces the script machine's clock (tests drive the profiler's time by hand); null restores it.
void setVmMillisecondClock(unsigned (*clock)());
