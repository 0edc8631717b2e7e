// libmpg123, opened on the first MP3 a run decodes rather than at start-up: most runs play none,
// and a library linked to the program is loaded and relocated before main on every run.
#pragma once

#include <mpg123.h>

struct Mpg123Library {
    decltype(&::mpg123_new) newHandle;
    decltype(&::mpg123_delete) deleteHandle;
    decltype(&::mpg123_param) param;
    decltype(&::mpg123_replace_reader_handle) replaceReaderHandle;
    decltype(&::mpg123_open_handle) openHandle;
    decltype(&::mpg123_close) close;
    decltype(&::mpg123_getformat) getFormat;
    decltype(&::mpg123_format_none) formatNone;
    decltype(&::mpg123_format) format;
    decltype(&::mpg123_read) read;

    // The library's functions, opened on the first call; null when the library or one of its
    // functions cannot be found (then no MP3 decodes).
    static const Mpg123Library* get();
};
