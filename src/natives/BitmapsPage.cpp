// The "bitmaps" debugger page.
#include "natives/BitmapsPage.h"

#include <memory>
#include <string>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "engine/IdTables.h"
#include "foundation/FileSystem.h"
#include "foundation/Memory.h"
#include "foundation/PathMapping.h"
#include "vm/debug/DebugPageWriter.h"

namespace {

// Deleter for the temporary file name so that memFree releases it on every return path of
// viewBitmap.
struct MemFree {
    void operator()(char* p) const { memFree(p); }
};

void viewBitmap(CDebugPageWriter& writer, int id)
{
    writer.title("View Bitmap %d", id);
    CImage* image = findBitmap(uint32_t(id));
    if (!image) {
        writer.writeLine("Bitmap %d not found", id);
        return;
    }
    std::unique_ptr<char, MemFree> name(makeTempFileName("_drave", ".jpg"));
    std::string host;
    if (!name || !toHostPath(name.get(), host)) {
        writer.writeLine("Can't create temp filename");
        return;
    }
    image->saveJPG(name.get(), 75);
    writer.printf("<img src='file://%s'>", host.c_str());
}

void bitmapList(CDebugPageWriter& writer)
{
    writer.title("Bitmaps");
    writer.beginTable();
    writer.beginRow();
    writer.rowAttributes("align=center");
    for (const char* heading :
        { "<b>Id</b>", "<b>Lump</b>", "<b>dimensions</b>", "<b>Format</b>", "<b>Compression</b>", "<b>Lock Count</b" })
        writer.cell("%s", heading);
    // An empty heading over the column of View links keeps the header as wide as each row.
    writer.cell("%s", "");
    writer.endRow();
    for (auto it = bitmapTable().begin(); it != bitmapTable().end(); ++it) {
        const CImage* image = *it;
        const int id = int(it.key());
        writer.beginRow();
        writer.cell("%d", id);
        // The lump cell links to the assets page only for an image whose lump has a nonzero id;
        // otherwise an empty cell keeps the columns aligned.
        if (image->lump && image->lump->id)
            writer.cell("<a href='vesko://assets(2,%d)'>%d</a>", int(image->lump->id), int(image->lump->id));
        else
            writer.cell("%s", "");
        writer.cell("%d x %d", image->buffer.width, image->buffer.height);
        writer.cell("0x%08x", image->header ? image->header->format : 0u);
        writer.cell("0x%08x", image->header ? image->header->compression : 0u);
        // Shows only whether refCount is nonzero (1) or zero (0), not the count itself.
        writer.cell("%d", image->refCount != 0 ? 1 : 0);
        // The link reopens this page with args (1, id), which bitmapsPage sends to viewBitmap.
        writer.cell("<a href='vesko://bitmaps(1,%d)'>View</a>", id);
        writer.endRow();
    }
    writer.endTable();
}

}

void bitmapsPage(CDebugPageWriter* writer, int* args)
{
    switch (args[0]) {
    case -1:
        // This link passes 0, which falls to the default case and lists the table.
        writer->writeLine("%s", "&nbsp&nbsp<a href='vesko://bitmaps(0)'>Show Bitmap Info</a>");
        break;
    case -2:
        break;
    case 1:
        viewBitmap(*writer, args[1]);
        break;
    default:
        bitmapList(*writer);
    }
}
