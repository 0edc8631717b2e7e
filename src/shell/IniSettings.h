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
// entry, an empty block, or sizes and offsets that leave the file; and while keys are pinned
// (panKeysPinned), for a first segment that does not verify with a trusted key or a block that
// does not match its digest (each said in a trace line naming archivePath).
bool readArchiveIniBlock(PFileStream& file, uint32_t base, const char* archivePath, const char* applicationName,
    std::string& text);
