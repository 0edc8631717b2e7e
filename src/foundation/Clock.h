// The millisecond clock of the engine: a monotonic count from an arbitrary origin, wrapping at
// 32 bits. Safe to read from any thread.
#pragma once

unsigned getMilliseconds();
// The same clock for the script machine.
unsigned vmGetMilliseconds();
