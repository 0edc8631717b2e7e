// Opening libmpg123 by its soname and reading its functions, once per process.
#include "sound/Mpg123Library.h"

#include <dlfcn.h>

namespace {

template <class Function>
bool find(void* library, const char* name, Function& function)
{
    // Converts dlsym's untyped result to the member's function-pointer type; the result is null
    // when the symbol is absent.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const Mpg123Library* open()
{
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so they are reached only
    // through this table.
    void* library = dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static Mpg123Library functions;
    Mpg123Library& f = functions;
    if (find(library, "mpg123_new", f.newHandle) && find(library, "mpg123_delete", f.deleteHandle)
        && find(library, "mpg123_param", f.param)
        && find(library, "mpg123_replace_reader_handle", f.replaceReaderHandle)
        && find(library, "mpg123_open_handle", f.openHandle) && find(library, "mpg123_close", f.close)
        && find(library, "mpg123_getformat", f.getFormat) && find(library, "mpg123_format_none", f.formatNone)
        && find(library, "mpg123_format", f.format) && find(library, "mpg123_read", f.read))
        return &functions;
    // If one function is missing, the library is closed and the partly filled table is never
    // handed out.
    dlclose(library);
    return nullptr;
}

} // namespace

const Mpg123Library* Mpg123Library::get()
{
    // A local static, so the open runs once; a failed open is not retried and every later call
    // gets null.
    static const Mpg123Library* const opened = open();
    return opened;
}
