// The media error codes of the display devices, their buffers and the sprites, left in the
// last-error code when they fail, and their texts for the error-text providers.
#pragma once

enum : int {
    MEDIAERR_INVALID_DISPLAY_DEVICE = 0xFFFF,
    MEDIAERR_OPEN_DISPLAY_BUFFER = 0x10000,
    MEDIAERR_OPEN_VIDEO_DEVICE = 0x10004,
    MEDIAERR_SPRITE_TYPE = 0x10008,
    MEDIAERR_SPRITE_TARGET = 0x10009,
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

// The text of one of the codes above; null for any other code. Registered as an error-text
// provider at start-up.
const char* displayErrorText(int code);
