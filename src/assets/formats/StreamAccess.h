// Whether a file stream may be read or written, from how it was opened: read for modes 0, 1, 3
// and 4 and for memory streams, write for modes 2 and 3. The picture readers and writers check it
// before they touch a stream.
#pragma once

class PFileStream;

bool streamCanRead(PFileStream* stream);
bool streamCanWrite(PFileStream* stream);
