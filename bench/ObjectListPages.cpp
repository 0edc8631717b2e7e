// The "objects" list page with 100,000 live objects: the first page (objects 1 to 250) against
// the last one (99,751 to 100,000), which walks the whole object table to find its rows. Each is
// written by the HTML page writer; the table shows the best wall time of each in milliseconds and
// the ratio last/first. Targets: each page under 16 ms (one frame), the last at most 1.5x the
// first.
//
//   bench_ObjectListPages [runs]     (20 runs of each by default)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assembler/CAssembler.h"
#include "engine/HtmlPageWriter.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/ObjectPages.h"

namespace {

constexpr int OBJECTS = 100000;
constexpr double FRAME_MS = 16.0;
constexpr double TARGET_RATIO = 1.5;
// The objects' class: a few members, as the objects of a title have.
const char* const THING = ".class Thing\n.member a INT32 0\n.member b CHAR[] 0\n.member c OBJECT 0\n";

double milliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

double pageMilliseconds(int first, size_t& rows)
{
    CHtmlPageWriter writer;
    int args[DEBUG_PAGE_ARGS] = { 0, first, 0 };
    const double start = milliseconds();
    objectsPage(&writer, args);
    const double elapsed = milliseconds() - start;
    rows = 0;
    for (size_t at = 0; (at = writer.html().find("<tr", at)) != std::string::npos; ++at)
        ++rows;
    return elapsed;
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    vmReset();
    vmInit(nullptr);
    std::vector<uint8_t> bytes;
    CAssembler assembler;
    if (!assembler.assemble(THING, bytes)) {
        std::fprintf(stderr, "the objects' class does not assemble\n");
        return 1;
    }
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    const int classHandle = RawLoadClass(std::move(stream), "Thing");
    for (int i = 0; i < OBJECTS && classHandle != 0; ++i)
        vmNewObject(uint32_t(classHandle), "");
    if (classHandle == 0 || vmObjectTable.liveCount() != OBJECTS) {
        std::fprintf(stderr, "could not make %d objects\n", OBJECTS);
        return 1;
    }
    const int lastFirst = OBJECTS - 249;
    double best[2] = { 1e9, 1e9 };
    size_t rows[2] = {};
    for (int run = 0; run < runs; ++run) {
        best[0] = std::min(best[0], pageMilliseconds(1, rows[0]));
        best[1] = std::min(best[1], pageMilliseconds(lastFirst, rows[1]));
    }
    if (rows[0] != 250 || rows[1] != 250) {
        std::fprintf(stderr, "the pages show %zu and %zu rows, not 250\n", rows[0], rows[1]);
        return 1;
    }
    const double ratio = best[1] / best[0];
    std::printf("%d objects: first page %.3f ms, last page %.3f ms, ratio last/first %.2f "
                "(targets: each under %.0f ms, ratio %.1f or less)\n",
        OBJECTS, best[0], best[1], ratio, FRAME_MS, TARGET_RATIO);
    vmReset();
    return best[0] < FRAME_MS && best[1] < FRAME_MS && ratio <= TARGET_RATIO ? 0 : 1;
}
