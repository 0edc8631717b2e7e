// The base of the localised string ids from the user's locale.
#include "host/LanguageBase.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Whether the character ends a locale's language code: its end, the territory ("_"), the
// character set (".") or a modifier ("@", as in de@euro).
bool endsLanguage(char c)
{
    return c == '\0' || c == '_' || c == '.' || c == '@';
}

}

int languageBaseForLocale(const char* locale, int fallback)
{
    struct Language {
        const char* code;
        int base;
    };
    static const Language languages[] = {
        { "en", 100000 }, { "fr", 200000 }, { "de", 300000 }, { "it", 600000 }, { "nl", 700000 },
        { "ja", 800000 }, { "ko", 900000 }, { "sv", 1000000 }, { "nb", 1100000 }, { "nn", 1100000 },
        { "no", 1100000 }, { "fi", 1200000 }, { "da", 1300000 },
    };
    const int otherwise = fallback != 0 ? fallback : 100000;
    if (!locale || std::strlen(locale) < 2)
        return otherwise;
    if (std::strncmp(locale, "es", 2) == 0 && endsLanguage(locale[2])) {
        // Spain's Spanish (traditional and modern sort) has its own strings; every other Spanish
        // shares one set.
        const bool spain = locale[2] != '_' || std::strncmp(locale + 3, "ES", 2) == 0;
        return spain ? 400000 : 500000;
    }
    for (const Language& language : languages) {
        if (std::strncmp(locale, language.code, 2) == 0 && endsLanguage(locale[2]))
            return language.base;
    }
    return otherwise;
}

int languageStringBase(int fallback)
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return languageBaseForLocale(value, fallback);
    }
    return languageBaseForLocale(nullptr, fallback);
}
