// The JPEG library's message output and error exit.
#include "assets/formats/JpegErrors.h"

#include "foundation/Logger.h"

namespace {

// One manager and one jump buffer for the whole process, shared by the encoder and the decoder.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf returnPoint;
};
ErrorManager errors;

// Formats the library's current message and logs it as a warning instead of printing it.
void jpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    warningKeepingCode("JPEG: %s", text);
}

// Logs the error, then jumps to the innermost jpegGuard's setjmp, which returns false; control
// never returns to the library.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(errors.returnPoint, 1);
}

} // namespace

jpeg_error_mgr* jpegErrorManager()
{
    // jpeg_std_error restores the defaults on every call, and the two handlers are then replaced
    // again.
    jpeg_std_error(&errors.manager);
    errors.manager.output_message = jpegOutputMessage;
    errors.manager.error_exit = jpegErrorExit;
    return &errors.manager;
}

std::jmp_buf& jpegReturnPoint()
{
    return errors.returnPoint;
}
