// The blitter table, built on first use from the entries of the files that hold the loops.
#include "pixels/blit/BlitTable.h"

#include "pixels/blit/BlitTableEntries.h"

namespace {

BlitTable buildTable()
{
    BlitTable table;
    addRowBlitters(table);
    addScaledBlitters(table);
    addBlendBlitters(table);
    return table;
}

} // namespace

const BlitterSet* findBlitters(int sourceBytes, int targetBytes)
{
    static const BlitTable table = buildTable();
    if (sourceBytes < 1 || sourceBytes > 2 || targetBytes < 1 || targetBytes > 2)
        return nullptr;
    const BlitterSet& set = table.sets[sourceBytes - 1][targetBytes - 1];
    return set.sourceBytes ? &set : nullptr;
}
