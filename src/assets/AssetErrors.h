// The media error codes of the asset store and the picture and animation readers, left in the
// last-error code when they fail, and their texts for the error-text providers.
#pragma once

enum : int {
    MEDIAERR_NO_RESOURCE_MAP = 0x10001,
    MEDIAERR_RESOURCE_MAP_CORRUPT = 0x10002,
    MEDIAERR_OPEN_FLC = 0x10003,
    MEDIAERR_IMAGE_VERSION = 0x10005,
    MEDIAERR_NO_TYPE_FILE = 0x10006,
    MEDIAERR_TYPE_FILE_CORRUPT = 0x10007,
    MEDIAERR_OPEN_MODE = 0x1000A,
    MEDIAERR_BAD_HEADER = 0x1000B,
    MEDIAERR_OPEN_SELECTED_FILE = 0x1000C,
    MEDIAERR_INVALID_PAN = 0x1000D,
    MEDIAERR_PAN_VERSION = 0x1000E,
    MEDIAERR_INVALID_CAN = 0x1000F,
    MEDIAERR_CAN_VERSION = 0x10010,
    MEDIAERR_LUMP_TYPE = 0x10011,
    MEDIAERR_NO_LUMP_TYPES = 0x10012,
};

// The text of one of the codes above; null for any other code. Registered as an error-text
// provider at start-up.
const char* assetErrorText(int code);
