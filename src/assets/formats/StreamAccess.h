// Whether the picture readers and writers may use a stream, from the mode it was opened in: they
// read streams opened in mode 1 or 3 and write streams opened in mode 2 or 3.
#pragma once

class PFileStream;

bool streamCanRead(PFileStream* stream);
bool streamCanWrite(PFileStream* stream);
