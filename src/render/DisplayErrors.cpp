// The texts of the display's media error codes.
#include "render/DisplayErrors.h"

// Each text is a string literal, so the pointer stays valid for the program's whole run.
const char* displayErrorText(int code)
{
    switch (code) {
    case MEDIAERR_INVALID_DISPLAY_DEVICE:
        return "Invalid display device";
    case MEDIAERR_OPEN_DISPLAY_BUFFER:
        return "Open Display Buffer Failed";
    case MEDIAERR_OPEN_VIDEO_DEVICE:
        return "Unable to open specified video device";
    case MEDIAERR_SPRITE_TYPE:
        return "Attempt to open invalid type into sprite";
    case MEDIAERR_SPRITE_TARGET:
        return "Unable to open sprite target image";
    // The cases from here to the end cover 0x10014 to 0x10022, the range the full-screen device's
    // open leaves on failure.
    case MEDIAERR_BACKGROUND_WINDOW:
        return "Unable to open background window while creating Direct Draw object";
    case MEDIAERR_NO_DIRECTX:
        return "DirectX does not appear to be installed on your computer.\nPlease consult the README.HTM file.";
    case MEDIAERR_OLD_DIRECTX:
        return "On old or incompatible version of DirectX is installed on your computer.\nPlease consult the "
               "README.HTM file.";
    case MEDIAERR_SELECT_VIDEO_DEVICE:
        return "Unable to select your default video device for DirectX display.\nPlease consult the "
               "README.HTM file.";
    case MEDIAERR_DDRAW_QUERY_INTERFACE:
        return "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDraw2) failure.\nYou may need "
               "to reinstall DirectX.\nPlease consult the README.HTM file.";
    case MEDIAERR_DDRAW_COOPERATIVE_LEVEL:
        return "Unable to intialize DirectDraw due to SetCooperativeLevel failure.\nYou may need to reinstall "
               "DirectX.\nPlease consult the README.HTM file.";
    case MEDIAERR_DDRAW_DISPLAY_MODE:
        return "Unable to intialize DirectDraw due to SetDisplayMode failure.\nYou may need to reinstall "
               "DirectX.\nPlease consult the README.HTM file.";
    case MEDIAERR_DDRAW_CREATE_SURFACE:
        return "Unable to intialize DirectDraw due to CreateSurface failure.\nYou may need to reinstall "
               "DirectX.\nPlease consult the README.HTM file.";
    case MEDIAERR_DDRAW_QUERY_SURFACE:
        return "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDrawSurface3) failure.\nYou "
               "may need to reinstall DirectX.\nPlease consult the README.HTM file.";
    // This case and the next four, 0x1001D to 0x10021, are the codes classifyScreenFormat sets
    // when it refuses a screen mode's format.
    case MEDIAERR_DDRAW_8BIT_FORMAT:
        return "Unable to intialize DirectDraw due to unsupported 8 bit pixel format failure.\nYou may need to "
               "reinstall DirectX.\nPlease consult the README.HTM file.";
    // This code is set when a 16-bit mode's green mask has neither five nor six bits.
    case MEDIAERR_DDRAW_GREEN_BITS:
        return "Unable to intialize DirectDraw due to CountBits(green not 5 or 6) failure.\nYou may need to "
               "reinstall DirectX.\nPlease consult the README.HTM file.";
    // This code is set when a 16-bit mode's red or blue mask does not have five bits.
    case MEDIAERR_DDRAW_RED_BLUE_BITS:
        return "Unable to intialize DirectDraw due to CountBits(red or blue not 5) failure.\nYou may need to "
               "reinstall DirectX.\nPlease consult the README.HTM file.";
    // This code is set for a depth other than the 8, 16, 24 and 32 that classifyScreenFormat
    // handles.
    case MEDIAERR_DDRAW_COUNT_BITS:
        return "Unable to intialize DirectDraw due to CountBits(unsupported pixel format) failure.\nYou may "
               "need to reinstall DirectX.\nPlease consult the README.HTM file.";
    // This code is set for a format that is not RGB.
    case MEDIAERR_DDRAW_PIXEL_FORMAT:
        return "Unable to intialize DirectDraw due to unsupported pixel format failure.\nYou may need to "
               "reinstall DirectX.\nPlease consult the README.HTM file.";
    case MEDIAERR_DDRAW_COMPOSITE_SURFACE:
        return "Unable to create DirectDraw composite surface.";
    default:
        // Null, rather than a generic text, lets a caller tell that the code is not a display
        // code.
        return nullptr;
    }
}
