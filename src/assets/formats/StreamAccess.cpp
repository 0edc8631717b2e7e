// Stream access for the picture readers and writers, by open mode.
#include "assets/formats/StreamAccess.h"

#include "foundation/FileStream.h"

bool streamCanRead(PFileStream* stream)
{
    return stream && (stream->mode() == PFileStream::ModeReadShared || stream->mode() == PFileStream::ModeUpdate);
}

bool streamCanWrite(PFileStream* stream)
{
    return stream && (stream->mode() == PFileStream::ModeWrite || stream->mode() == PFileStream::ModeUpdate);
}
