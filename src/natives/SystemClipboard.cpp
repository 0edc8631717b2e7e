// System:clipboard over SDL's clipboard: scripts' Windows-1252 text goes out as UTF-8, text read
// back becomes Windows-1252 where every character has a byte there (engineTextOfHost). Without
// SDL video there is no clipboard: nothing is set and the empty string is read.
#include "engine/NativeDeclarations.h"
#include <string>

#include <SDL.h>

#include "host/CharacterInput.h"
#include "natives/SystemNativeParts.h"

namespace {

void systemClipboard()
{
    const std::string text(popText());
    const auto [mode] = popInts<1>();
    const bool hasClipboard = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (mode == 1) {
        if (hasClipboard)
            SDL_SetClipboardText(utf8OfWindows1252(text.c_str()).c_str());
        return;
    }
    char* held = hasClipboard ? SDL_GetClipboardText() : nullptr;
    vmPushString(held ? engineTextOfHost(held).c_str() : "");
    SDL_free(held);
}

constexpr NativeDeclaration kClipboardNatives[] = {
    DECLARED(60020, "System:clipboard", "mode:INT32, text:STRING", "STRING", ANY_WINDOW, systemClipboard,
        "Not yet described: this family still has hand-written handlers."),
};

}

std::span<const NativeDeclaration> clipboardNatives()
{
    return kClipboardNatives;
}
