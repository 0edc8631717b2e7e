// Stream access from the open flags of the stream's file descriptor; a stream without one is a
// memory window (read-only) or closed (its reads then deliver nothing).
#include "assets/formats/StreamAccess.h"

#include <fcntl.h>

#include "foundation/FileStream.h"

namespace {

int accessMode(PFileStream* stream)
{
    const PFileHandle* handle = stream ? stream->osHandle() : nullptr;
    if (!handle)
        return stream ? O_RDONLY : -1;
    const int flags = fcntl(handle->fd, F_GETFL);
    return flags < 0 ? -1 : flags & O_ACCMODE;
}

} // namespace

bool streamCanRead(PFileStream* stream)
{
    const int mode = accessMode(stream);
    return mode == O_RDONLY || mode == O_RDWR;
}

bool streamCanWrite(PFileStream* stream)
{
    const int mode = accessMode(stream);
    return mode == O_WRONLY || mode == O_RDWR;
}
