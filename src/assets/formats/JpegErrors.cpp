// The JPEG library's error exit.
#include "assets/formats/JpegErrors.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf returnPoint;
};
ErrorManager errors;

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(errors.returnPoint, 1);
}

} // namespace

jpeg_error_mgr* jpegErrorManager()
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    return &errors.manager;
}

std::jmp_buf& jpegReturnPoint()
{
    return errors.returnPoint;
}
