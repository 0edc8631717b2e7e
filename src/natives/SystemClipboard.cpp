// System:clipboard over SDL's clipboard: scripts' Windows-1252 text goes out as UTF-8, text read
// back becomes Windows-1252 where every character has a byte there (engineTextOfHost). SDL's
// clipboard lives in its video subsystem, which the main window starts and stops with it: the
// clipboard starts it too on its first use and keeps it until the family's clean-up, so that a text
// set before the window opens, or after it closed, is not dropped. When no video can be started (no
// display can be opened) nothing is set and the empty string is read.
#include "engine/NativeDeclarations.h"
#include <string>

#include <SDL.h>

#include "host/CharacterInput.h"
#include "natives/SystemNativeParts.h"

namespace {

// Whether the clipboard holds a start of SDL's video subsystem of its own.
bool videoHeld = false;

bool clipboardAvailable()
{
    if (!videoHeld)
        videoHeld = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return videoHeld;
}

// Mode 1 sets the clipboard and leaves nothing; any other mode gives its text.
Pushed systemClipboard(int32_t mode, Text text)
{
    const bool hasClipboard = clipboardAvailable();
    if (mode == 1) {
        if (hasClipboard) {
            SDL_SetClipboardText(utf8OfWindows1252(text.chars).c_str());
            // On X11, SDL's claim on the selection waits in the display connection's output buffer
            // until the next message pump, so a program that read the clipboard as soon as this
            // native returned (one a script starts, say) found the previous owner or none. Asking
            // whether the clipboard holds text is a round trip to the server, which sends the claim.
            SDL_HasClipboardText();
        }
        return {};
    }
    char* held = hasClipboard ? SDL_GetClipboardText() : nullptr;
    const std::string clipboardText = held ? engineTextOfHost(held) : std::string();
    SDL_free(held);
    vmPushString(clipboardText.c_str());
    return {};
}

constexpr NativeDeclaration kClipboardNatives[] = {
    NATIVE(60020, "System:clipboard", "mode:INT32, text:STRING", "STRING or nothing", ANY_WINDOW, systemClipboard,
        "Mode 1 puts the text on the clipboard (as UTF-8; the five bytes Windows-1252 leaves without a character "
        "as ?) and pushes nothing; any other mode gives a new string of "
        "the clipboard's text (Windows-1252 when every character has a byte there, else its bytes), the empty "
        "string when it holds none. The text is set whether the window is open or not (before it opens, after it "
        "closed) and stays until another program sets its own or the title ends; running headless the clipboard "
        "is the title's own. Where no display can be opened at all, nothing is set and the empty string is "
        "given."),
};

}

std::span<const NativeDeclaration> clipboardNatives()
{
    return kClipboardNatives;
}

void releaseClipboard()
{
    if (videoHeld)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoHeld = false;
}
