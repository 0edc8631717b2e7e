// Calls posted from another thread to run on the main thread: an SDL user event whose code is
// POSTED_CALL_CODE, data1 the function and data2 its argument. The main thread's message pump
// runs them in the order they were posted. Header-only, so that the debugger's front-end plug-in,
// which links no engine library, posts the same way.
#pragma once

#include <SDL_events.h>

using PostedCall = void (*)(void* argument);

constexpr Sint32 POSTED_CALL_CODE = 0x47565843;

// False when SDL's event queue is not running or is full; the call is then not made.
inline bool postToMainThread(PostedCall call, void* argument)
{
    SDL_Event event {};
    event.type = SDL_USEREVENT;
    event.user.code = POSTED_CALL_CODE;
    event.user.data1 = reinterpret_cast<void*>(call);
    event.user.data2 = argument;
    return SDL_PushEvent(&event) == 1;
}

inline bool isPostedCall(const SDL_Event& event)
{
    return event.type == SDL_USEREVENT && event.user.code == POSTED_CALL_CODE;
}

inline void runPostedCall(const SDL_Event& event)
{
    reinterpret_cast<PostedCall>(event.user.data1)(event.user.data2);
}
