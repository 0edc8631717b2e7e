// The message pump: SDL events handed to the main window's listener, calls posted to the main
// thread from other threads run, and the wait for either while nothing else is to be done (the
// debugger's pause). Kept apart from the other system services so that programs without a
// display do not link SDL.
#pragma once

union SDL_Event;

// Takes every waiting SDL event and hands each to the event dispatcher (a posted call is run
// instead); false when the quit event was among them or the quit check answers true. Without
// SDL's event queue there are no events: the quit check's answer at once.
bool pumpMessages();

// Waits until an event or a posted call arrives (at most timeoutMs milliseconds), then pumps as
// pumpMessages does. With a window up the wait is SDL's own; before any window it sleeps on a
// condition that every pushed event signals, so a pause before the window opens costs nothing.
bool waitMessages(int timeoutMs);

// Starts SDL's event queue (for programs that wait for posted calls before any window exists);
// false when SDL refuses. Each start is matched by a stopMessageQueue.
bool startMessageQueue();
void stopMessageQueue();

// Receives each event the pump takes (the main window's listener); null drops them.
using EventDispatcher = void (*)(const SDL_Event& event);
void setEventDispatcher(EventDispatcher dispatcher);

// Asked at every pump whether the program was told to quit some other way (a signal); null: never.
using QuitCheck = bool (*)();
void setQuitCheck(QuitCheck check);
