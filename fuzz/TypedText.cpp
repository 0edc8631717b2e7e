// Fuzz target: typed text as the window receives it (any bytes, nominally UTF-8) turned into the
// Windows-1252 characters of the key queue, and window titles turned back into UTF-8. Every output
// byte must come from one input character, and the titles must stay valid UTF-8 for SDL. Text from
// the system (clipboard, environment) is never lost: either it converts and converts back to the
// same UTF-8, or it stays as its bytes.
#include "support/QuietLogger.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/CharacterInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string bytes = windows1252OfUtf8(text.c_str());
    if (bytes.size() > text.size())
        std::abort();
    const std::string utf8 = utf8OfWindows1252(text.c_str());
    char* checked = SDL_iconv_string("UTF-32LE", "UTF-8", utf8.c_str(), utf8.size() + 1);
    if (!checked)
        std::abort();
    SDL_free(checked);
    const std::string held = engineTextOfHost(text.c_str());
    const std::string head = text.substr(0, text.find('\0'));
    if (held != head && utf8OfWindows1252(held.c_str()) != head)
        std::abort();
    return 0;
}
