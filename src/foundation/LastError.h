// The process-wide last-error code that library and media code leaves behind when it returns
// false, 0 or null, and the registry of functions that turn codes into texts. The media and
// engine codes and their texts belong to their subsystems, which provide the texts.
#pragma once

#include "foundation/LinkedList.h"

enum : int {
    LASTERR_SYSTEM = -1,          // file open: any other system failure
    LASTERR_NO_MEMORY = 6,        // file open: not enough memory
    LASTERR_FILE_NOT_FOUND = 9,   // file open
    LASTERR_TOO_MANY_FILES = 11,  // file open
    LASTERR_ACCESS_DENIED = 12,   // file open; a memory stream asked for in mode 2 or 3
    LASTERR_NOT_WRITABLE = 16,    // chunk writer bound to a stream not open for writing
    LASTERR_SHORT_WRITE = 19,     // chunk writer
    LASTERR_BAD_FLC_HEADER = 20,  // FLC reader
    LASTERR_OWNER_HAS_RANGE = 21, // registerIdRange
    LASTERR_RANGE_OVERLAPS = 22,  // registerIdRange
    LASTERR_UNKNOWN_ALIAS = 25,   // expandPathAlias
};

void setLastErrorCode(int code);
int getLastErrorCode();

// A provider returns the text of a code it knows (static storage) or null.
using ErrorTextProvider = const char* (*)(int code);

// Appends a provider; the list only grows and lives until the process ends.
void registerErrorTextProvider(ErrorTextProvider provider);
const CLinkedList<ErrorTextProvider>& errorTextProviders();
