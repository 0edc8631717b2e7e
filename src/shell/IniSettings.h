// The INI settings of a title: the user's own file "$user\<application>.ini" and the INI block
// stored in the title's PAN archive, both in the engine's configuration chain, user file first.
#pragma once

#include <cstdint>
#include <string>

class PFileStream;

// Opens both stores and adds them to the engine's chain; the archive block only in normal mode.
void loadIniFiles();
// Closes the user store (writing it back when changed), then the archive store.
void closeIniStores();

// Reads the INI block of the archive that starts at base in file: the first directory entry when
// it has id 1, unscrambled with the application name's table. False, with nothing in text, for a
// wrong magic or version (each shown in a "Non-Fatal Error" box naming archivePath), another first
// entry, an empty block, or sizes and offsets that leave the file.
bool readArchiveIniBlock(PFileStream& file, uint32_t base, const char* archivePath, const char* applicationName,
    std::string& text);

// The base of the localised string ids for a locale name such as "de_DE.UTF-8"; the fallback (or
// 100000 when it is 0) for other languages.
int languageBaseForLocale(const char* locale, int fallback);
// languageBaseForLocale of the user's locale (LC_ALL, LC_MESSAGES, LANG).
int languageStringBase(int fallback);
