// The last-error code, the error-text provider list and the texts of the media codes.
#include "foundation/LastError.h"

namespace {

int lastErrorCode = 0;

CLinkedList<ErrorTextProvider>& providers()
{
    static CLinkedList<ErrorTextProvider> list;
    return list;
}

// Texts of 0xFFFF and 0x10000 to 0x10022, indexed by code - 0xFFFF; 0x10013 has none.
const char* const mediaTexts[] = {
    "Invalid display device",
    "Open Display Buffer Failed",
    "Unable to find resource map file",
    "Resource map file corrupt",
    "Unable to open FLC file",
    "Unable to open specified video device",
    "Attempt to load image with an incorrect version",
    "Unable to find type file",
    "Resource type file corrupt",
    "Attempt to open invalid type into sprite",
    "Unable to open sprite target image",
    "Attempted to access file with an incorrect open mode",
    "The file you are attempting to open has an incorrect header",
    "Unable to open selected file",
    "Invalid PAN file",
    "Incorrect PAN version",
    "Invalid CAN file",
    "Incorrect CAN version",
    "Attempt to open incorrect lump type",
    "Attempt to open resource map file without any lump types defined",
    nullptr,
    "Unable to open background window while creating Direct Draw object",
    "DirectX does not appear to be installed on your computer.\nPlease consult the README.HTM file.",
    "On old or incompatible version of DirectX is installed on your computer.\nPlease consult the "
    "README.HTM file.",
    "Unable to select your default video device for DirectX display.\nPlease consult the "
    "README.HTM file.",
    "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDraw2) failure.\nYou may need "
    "to reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to SetCooperativeLevel failure.\nYou may need to reinstall "
    "DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to SetDisplayMode failure.\nYou may need to reinstall "
    "DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to CreateSurface failure.\nYou may need to reinstall "
    "DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to QueryInterface(IID_IDirectDrawSurface3) failure.\nYou "
    "may need to reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to unsupported 8 bit pixel format failure.\nYou may need to "
    "reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to CountBits(green not 5 or 6) failure.\nYou may need to "
    "reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to CountBits(red or blue not 5) failure.\nYou may need to "
    "reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to CountBits(unsupported pixel format) failure.\nYou may "
    "need to reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to intialize DirectDraw due to unsupported pixel format failure.\nYou may need to "
    "reinstall DirectX.\nPlease consult the README.HTM file.",
    "Unable to create DirectDraw composite surface.",
};

static_assert(sizeof mediaTexts / sizeof mediaTexts[0] == 0x10022 - 0xFFFF + 1);

}

void setLastErrorCode(int code) { lastErrorCode = code; }
int getLastErrorCode() { return lastErrorCode; }

void registerErrorTextProvider(ErrorTextProvider provider) { providers().pushBack(provider); }
const CLinkedList<ErrorTextProvider>& errorTextProviders() { return providers(); }

const char* mediaErrorText(int code)
{
    if (code < MEDIAERR_INVALID_DISPLAY_DEVICE || code > MEDIAERR_DDRAW_COMPOSITE_SURFACE)
        return nullptr;
    return mediaTexts[code - MEDIAERR_INVALID_DISPLAY_DEVICE];
}
