// Fuzz target: vesko:// links as the debugger's user interface hands them over (typed or clicked
// by the developer, or written by a page): parsed, and opened on a page that records its arguments.
#include "support/QuietLogger.h"

#include "engine/HtmlPageWriter.h"
#include "engine/PageRegistry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void echoPage(CDebugPageWriter* writer, int* args)
{
    for (int i = 0; i < DEBUG_PAGE_ARGS; ++i)
        writer->printf("%d,", args[i]);
    writer->pageLinks(args[1], args[2], args[3], args[4], "vesko://echo(0,%d)");
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    keepLoggerQuiet();
    if (size > 4096)
        return 0;
    const std::string_view link(reinterpret_cast<const char*>(data), size);
    DebugPageLink parsed;
    if (parsePageLink(link, parsed) && parsed.args.size() > size_t(DEBUG_PAGE_ARGS))
        __builtin_trap();
    CDebugPageRegistry registry;
    registry.add("echo", "Echo", 0, echoPage);
    CHtmlPageWriter writer;
    registry.open(link, writer);
    if (writer.html().size() > 100000)
        __builtin_trap();
    return 0;
}
