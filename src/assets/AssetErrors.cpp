// The texts of the asset store's media error codes.
#include "assets/AssetErrors.h"

// There is one case for each of the 15 codes in AssetErrors.h. Each text is a string literal, so a
// caller may keep the pointer for the life of the program.
const char* assetErrorText(int code)
{
    switch (code) {
    case MEDIAERR_NO_RESOURCE_MAP:
        return "Unable to find resource map file";
    case MEDIAERR_RESOURCE_MAP_CORRUPT:
        return "Resource map file corrupt";
    case MEDIAERR_OPEN_FLC:
        return "Unable to open FLC file";
    case MEDIAERR_IMAGE_VERSION:
        return "Attempt to load image with an incorrect version";
    case MEDIAERR_NO_TYPE_FILE:
        return "Unable to find type file";
    case MEDIAERR_TYPE_FILE_CORRUPT:
        return "Resource type file corrupt";
    case MEDIAERR_OPEN_MODE:
        return "Attempted to access file with an incorrect open mode";
    case MEDIAERR_BAD_HEADER:
        return "The file you are attempting to open has an incorrect header";
    case MEDIAERR_OPEN_SELECTED_FILE:
        return "Unable to open selected file";
    case MEDIAERR_INVALID_PAN:
        return "Invalid PAN file";
    case MEDIAERR_PAN_VERSION:
        return "Incorrect PAN version";
    case MEDIAERR_INVALID_CAN:
        return "Invalid CAN file";
    case MEDIAERR_CAN_VERSION:
        return "Incorrect CAN version";
    case MEDIAERR_LUMP_TYPE:
        return "Attempt to open incorrect lump type";
    case MEDIAERR_NO_LUMP_TYPES:
        return "Attempt to open resource map file without any lump types defined";
    default:
        // Any other code, such as 0 or a value between the listed ones, gets null rather than a
        // generic text.
        return nullptr;
    }
}
