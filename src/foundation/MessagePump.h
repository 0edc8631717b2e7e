// The message pump: SDL events handed to the main window's listener. Kept apart from the other
// system services so that programs without a display do not link SDL.
#pragma once

union SDL_Event;

// Takes every waiting SDL event and hands each to the event dispatcher; false when the quit event
// was among them. Without SDL video up there are no events: true at once.
bool pumpMessages();

// Receives each event the pump takes (the main window's listener); null drops them.
using EventDispatcher = void (*)(const SDL_Event& event);
void setEventDispatcher(EventDispatcher dispatcher);
