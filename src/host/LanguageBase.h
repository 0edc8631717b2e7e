// The user's language as the string ids of a title know it: each language's strings start at a
// base id.
#pragma once

// The base of the localised string ids for a locale name such as "de_DE.UTF-8"; the fallback (or
// 100000 when it is 0) for other languages.
int languageBaseForLocale(const char* locale, int fallback);
// languageBaseForLocale of the user's locale (LC_ALL, LC_MESSAGES, LANG).
int languageStringBase(int fallback);
