// SIGINT and SIGTERM as the quit message: the handler only records the signal; the message loop
// reads it beside the pump's quit event.
#pragma once

void installQuitSignalHandlers();
// True once SIGINT or SIGTERM has arrived.
bool quitSignalled();
