// The millisecond clock of the engine: a monotonic count from an arbitrary origin, wrapping at
// 32 bits. Safe to read from any thread.
#pragma once

unsigned getMilliseconds();
// The script machine's clock (the profiler's), unless replaced: CLOCK_MONOTONIC_COARSE in
// milliseconds, the time of the kernel's last timer tick, read without asking the hardware clock
// (a fraction of CLOCK_MONOTONIC's cost on a virtual machine's kvm-clock, and the profiler reads it
// twice a call). Its resolution is the tick: 4 ms with Debian's kernels (HZ=250), 1 ms at
// HZ=1000. It never leads CLOCK_MONOTONIC and lags it by about a tick (more where a virtual
// machine's timer interrupt comes late). A run shorter than a tick reads as 0 or one tick; over
// many runs the totals come out right.
unsigned vmGetMilliseconds();
// The resolution of vmGetMilliseconds' own clock in milliseconds (at least 1).
unsigned vmMillisecondClockResolution();
// Replaces the script machine's clock (tests drive the profiler's time by hand); null restores it.
void setVmMillisecondClock(unsigned (*clock)());
