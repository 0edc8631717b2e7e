// The process-wide last-error code that library and media code leaves behind when it returns
// false, 0 or null, and the registry of functions that turn codes into texts.
#pragma once

#include "foundation/LinkedList.h"

enum : int {
    // Library conditions.
    LASTERR_SYSTEM = -1,            // file open: any other system failure
    LASTERR_NO_MEMORY = 6,          // file open: not enough memory
    LASTERR_FILE_NOT_FOUND = 9,     // file open
    LASTERR_TOO_MANY_FILES = 11,    // file open
    LASTERR_ACCESS_DENIED = 12,     // file open; a memory stream asked for in mode 2 or 3
    LASTERR_NOT_WRITABLE = 16,      // chunk writer bound to a stream not open for writing
    LASTERR_SHORT_WRITE = 19,       // chunk writer
    LASTERR_BAD_FLC_HEADER = 20,    // FLC reader
    LASTERR_OWNER_HAS_RANGE = 21,   // registerIdRange
    LASTERR_RANGE_OVERLAPS = 22,    // registerIdRange
    LASTERR_UNKNOWN_ALIAS = 25,     // expandPathAlias

    // Media conditions; mediaErrorText gives their texts.
    MEDIAERR_INVALID_DISPLAY_DEVICE = 0xFFFF,
    MEDIAERR_OPEN_DISPLAY_BUFFER = 0x10000,
    MEDIAERR_NO_RESOURCE_MAP = 0x10001,
    MEDIAERR_RESOURCE_MAP_CORRUPT = 0x10002,
    MEDIAERR_OPEN_FLC = 0x10003,
    MEDIAERR_OPEN_VIDEO_DEVICE = 0x10004,
    MEDIAERR_IMAGE_VERSION = 0x10005,
    MEDIAERR_NO_TYPE_FILE = 0x10006,
    MEDIAERR_TYPE_FILE_CORRUPT = 0x10007,
    MEDIAERR_SPRITE_TYPE = 0x10008,
    MEDIAERR_SPRITE_TARGET = 0x10009,
    MEDIAERR_OPEN_MODE = 0x1000A,
    MEDIAERR_BAD_HEADER = 0x1000B,
    MEDIAERR_OPEN_SELECTED_FILE = 0x1000C,
    MEDIAERR_INVALID_PAN = 0x1000D,
    MEDIAERR_PAN_VERSION = 0x1000E,
    MEDIAERR_INVALID_CAN = 0x1000F,
    MEDIAERR_CAN_VERSION = 0x10010,
    MEDIAERR_LUMP_TYPE = 0x10011,
    MEDIAERR_NO_LUMP_TYPES = 0x10012,
    MEDIAERR_BACKGROUND_WINDOW = 0x10014,
    MEDIAERR_NO_DIRECTX = 0x10015,
    MEDIAERR_OLD_DIRECTX = 0x10016,
    MEDIAERR_SELECT_VIDEO_DEVICE = 0x10017,
    MEDIAERR_DDRAW_QUERY_INTERFACE = 0x10018,
    MEDIAERR_DDRAW_COOPERATIVE_LEVEL = 0x10019,
    MEDIAERR_DDRAW_DISPLAY_MODE = 0x1001A,
    MEDIAERR_DDRAW_CREATE_SURFACE = 0x1001B,
    MEDIAERR_DDRAW_QUERY_SURFACE = 0x1001C,
    MEDIAERR_DDRAW_8BIT_FORMAT = 0x1001D,
    MEDIAERR_DDRAW_GREEN_BITS = 0x1001E,
    MEDIAERR_DDRAW_RED_BLUE_BITS = 0x1001F,
    MEDIAERR_DDRAW_COUNT_BITS = 0x10020,
    MEDIAERR_DDRAW_PIXEL_FORMAT = 0x10021,
    MEDIAERR_DDRAW_COMPOSITE_SURFACE = 0x10022,
};

void setLastErrorCode(int code);
int getLastErrorCode();

// A provider returns the text of a code it knows (static storage) or null.
using ErrorTextProvider = const char* (*)(int code);

// Appends a provider; the list only grows and lives until the process ends.
void registerErrorTextProvider(ErrorTextProvider provider);
const CLinkedList<ErrorTextProvider>& errorTextProviders();

// The text of a media code 0xFFFF to 0x10022; null for 0x10013 and any other code.
const char* mediaErrorText(int code);
