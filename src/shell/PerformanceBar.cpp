// The performance bar: nothing is drawn until the display can show it.
#include "shell/PerformanceBar.h"

void updatePerformanceBar(int, int, int, uint64_t, uint64_t, int) {}
