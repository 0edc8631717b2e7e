// The "assets" debugger page: the lump cache (every cached lump in ascending id order, or one
// lump), the fixed heap's blocks with the lumps they hold, and the links that purge either.
#include "natives/AssetsPage.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "assets/FixedHeap.h"
#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpController.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "foundation/HtmlText.h"
#include "vm/debug/DebugPageWriter.h"

namespace {

// Used as a byte target no cache reaches, so each purge keeps freeing while it finds something
// unlocked.
constexpr int kPurgeEverything = 0x7FFFFFFF;
constexpr int kKindImage = 1;

// Indexed by kind - 1, so kind 1 is IMAGE and kind 10 is DATA. typeCell checks the range first, so
// kind 0 or 11 prints as Unknown with its number.
const char* const kKindNames[] = { "IMAGE", "CAN", "SOB", "WAV", "MID", "FLC", "MP3", "STR", "JPG", "DATA" };

void typeCell(CDebugPageWriter& writer, int kind)
{
    if (kind >= 1 && kind <= int(std::size(kKindNames)))
        writer.cell("%s", kKindNames[kind - 1]);
    else
        writer.cell("%s (%d)", "Unknown", kind);
}

// The cells of one lump; the size only in the cache view; a View link for every bitmap showing an
// IMAGE lump.
void lumpCells(CDebugPageWriter& writer, CLumpController& controller, CLump* lump, int kind, bool withSize)
{
    const int id = int(lump->id);
    // The link reopens this page with args 2 and the id, which is the cache view of that one lump.
    writer.cell("<a href='vesko://assets(%d,%d)'>%d</a>", 2, id, id);
    const char* name = controller.lumpName(lump->id);
    // A lump without a name gets an empty cell, and every name is HTML-escaped before it is
    // written.
    writer.cell("%s", htmlEscaped(name ? name : "").c_str());
    typeCell(writer, kind);
    if (withSize)
        writer.cell("%d", int(lump->size));
    writer.cell("%d", lump->lockCount);
    writer.cell("%s", lump->readOnly ? "true" : "false");
    writer.cell("%d", int(lump->lastUsed));
    if (kind != kKindImage)
        return;
    // Every bitmap whose lump is this one adds its own View link, keyed by its bitmap id, so a
    // shared IMAGE lump shows several links.
    for (auto it = bitmapTable().begin(); it != bitmapTable().end(); ++it)
        if ((*it)->lump == lump)
            writer.cell("<a href='vesko://bitmaps(1,%d)'>View</a>", int(it.key()));
}

void headerRow(CDebugPageWriter& writer, std::initializer_list<const char*> cells)
{
    writer.beginRow();
    writer.rowAttributes("align=center");
    for (const char* cell : cells)
        writer.cell("%s", cell);
    writer.endRow();
}

// The cached lump that owns a fixed-heap block; null for a free block or any other owner.
CLump* cachedLump(CLumpController& controller, const void* owner)
{
    if (!owner)
        return nullptr;
    // A linear scan of the cache. The owner pointer counts only when it equals a cached lump, so
    // blocks held by anything else stay blank.
    for (const auto& [id, lump] : controller.cache)
        if (lump == owner)
            return lump;
    return nullptr;
}

void fixedHeapView(CDebugPageWriter& writer, CLumpController& controller, bool purgeFirst)
{
    CFixedHeap* heap = controller.fixedHeap;
    if (purgeFirst && heap) {
        // The purge runs before anything is listed, so the table shows the heap as it stands
        // afterwards.
        heap->purge(unsigned(kPurgeEverything));
        writer.writeLine("%s", "<b>Items Just Removed</b><br>");
    }
    writer.title("Asset Fixed Heap");
    if (!heap) {
        writer.writeLine("%s", "<br>Fixed asset heap not running.<br>");
        return;
    }
    // The link reloads the page in mode 4, which purges the heap before listing it.
    writer.writeLine("<br><a href='vesko://assets(%d)'>Click to Remove Unused Fixed Assets</a><br>", 4);
    writer.beginTable();
    headerRow(writer, { "", "<b>Size</b>", "<b>Lump ID</b>", "<b>Symbol</b>", "<b>Type</b>", "<b>Lock Count</b>",
                          "<b>Read Only</b>", "<b>Time</b>", "" });
    void* owner = nullptr;
    // describeBlock(true) starts the walk and false continues it, each call setting owner. A null
    // text ends the walk.
    for (const char* block = heap->describeBlock(true, &owner); block; block = heap->describeBlock(false, &owner)) {
        const std::string text = block;
        // The block text is split at its first space into two cells. Text without a space puts a ?
        // in the second cell.
        const size_t blank = text.find(' ');
        writer.beginRow();
        writer.cell("%s", text.substr(0, blank).c_str());
        writer.cell("%s", blank == std::string::npos ? "?" : text.substr(blank + 1).c_str());
        if (CLump* lump = cachedLump(controller, owner))
            lumpCells(writer, controller, lump, int(lump->kind), false);
        else
            for (int i = 0; i < 6; ++i)
                writer.cell("%s", "");
        writer.endRow();
    }
    writer.endTable();
}

void cacheView(CDebugPageWriter& writer, CLumpController& controller, int mode, int id)
{
    writer.title("Asset Cache");
    if (mode == 1) {
        controller.purge(kPurgeEverything);
        writer.writeLine("%s", "<b>Items Just Removed</b><br>");
    }
    // The byte total is clamped to INT32_MAX, so the %d never prints a wrapped value.
    writer.writeLine("Total Size: %d Total Items: %d", int(std::min<uint64_t>(controller.bytesCached, INT32_MAX)),
        int(controller.cache.size()));
    writer.writeLine("<br><a href='vesko://assets(%d)'>Click to Remove Unused Assets</a><br>", 1);
    writer.beginTable();
    headerRow(writer, { "<b>Asset ID</b>", "<b>Symbol</b>", "<b>Type</b>", "<b>Size</b>", "<b>Lock Count</b>",
                          "<b>Read Only</b>", "<b>Time</b>" });
    auto row = [&](CLump* lump) {
        writer.beginRow();
        // This view takes the kind from engineLumpKind, while the heap view passes lump->kind.
        lumpCells(writer, controller, lump, engineLumpKind(lump), true);
        writer.endRow();
    };
    if (mode == 2) {
        // An empty cache skips the lookup. Otherwise an id that getLump cannot give adds no row.
        CLump* lump = controller.cache.empty() ? nullptr : controller.getLump(uint32_t(id));
        if (lump)
            row(lump);
    } else {
        for (const auto& [lumpId, lump] : controller.cache)
            row(lump);
    }
    writer.endTable();
}

}

void assetsPage(CDebugPageWriter* writer, int* args)
{
    CEngineState* engine = getEngineState();
    // Without an engine every view draws nothing, though mode -1 still writes the cache link.
    CLumpController* controller = engine ? &engine->lumpController : nullptr;
    // -1 writes the menu links and offers the heap only when a fixed heap exists. -2 writes
    // nothing. 3 and 4 show the heap, 4 purging it first. Every other value reaches the cache
    // view, where only 1 (purge) and 2 (one lump) change what it does.
    switch (args[0]) {
    case -1:
        if (controller && controller->fixedHeap)
            writer->writeLine("&nbsp&nbsp<a href='vesko://assets(%d)'>Show Asset Fixed Heap</a>", 3);
        writer->writeLine("&nbsp&nbsp<a href='vesko://assets(%d)'>Show Cached Assets</a>", 0);
        break;
    case -2:
        break;
    case 3:
    case 4:
        if (controller)
            fixedHeapView(*writer, *controller, args[0] == 4);
        break;
    default:
        if (controller)
            cacheView(*writer, *controller, args[0], args[1]);
        break;
    }
}
