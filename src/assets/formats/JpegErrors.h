// The JPEG library's error handling, shared by the decoder and the encoder: the standard error
// manager whose message output hands the library's messages (its warnings about damaged data and
// the error that ends a call) to the logger as warnings, never to the terminal, and whose error
// exit jumps back to the return point of the library call that failed after its message.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// The process-wide error manager, set up with the replaced message output and error exit.
jpeg_error_mgr* jpegErrorManager();
// The return point of the current library call.
std::jmp_buf& jpegReturnPoint();

// Runs one call into the library with its own return point; false when the library failed. The
// call must own nothing that needs destroying: a failure leaves it by a jump.
template <class Call>
bool jpegGuard(Call call)
{
    if (setjmp(jpegReturnPoint()) != 0)
        return false;
    call();
    return true;
}
