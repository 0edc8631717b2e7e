// The paging of the long lists of the "classes", "objects" and "arrays" pages: a link
// vesko://<page>(0, first, last) asks for entries first..last of the list, 250 to a page.
#pragma once

#include "vm/HandleTable.h"
#include "vm/debug/DebugPageWriter.h"

#include <cstdint>

inline constexpr int LIST_PAGE_SIZE = 250;

// The entries one list page shows, numbered from 1; in 64 bits, so that no argument a link can
// carry overflows.
struct ListPageRange {
    int64_t first;
    int64_t last;
};

// first = a1 when at least 1, else 1; the wanted last = a2, or a1 + 249 when a2 is 0 (not given);
// last = the wanted one, or total when there are fewer entries; a range of more than 500 entries
// shows 251 from first.
inline ListPageRange listPageRange(int a1, int a2, int64_t total)
{
    const int64_t first = a1 >= 1 ? a1 : 1;
    const int64_t wanted = a2 != 0 ? int64_t(a2) : int64_t(a1) + LIST_PAGE_SIZE - 1;
    int64_t last = total < wanted ? total : wanted;
    if (last - first > 2 * LIST_PAGE_SIZE)
        last = first + LIST_PAGE_SIZE;
    return { first, last };
}

// The title "<what> first to last of total", the page links and the start of the rows.
inline void beginListPage(CDebugPageWriter* writer, const char* what, ListPageRange range, int64_t total, const char* urlFormat)
{
    writer->title("%s %lld to %lld of %lld", what, static_cast<long long>(range.first),
        static_cast<long long>(range.last), static_cast<long long>(total));
    writer->pageLinks(1, static_cast<int>(total), static_cast<int>(range.first), LIST_PAGE_SIZE, urlFormat);
    writer->beginVariables();
}

// The end of the rows and the page links again.
inline void endListPage(CDebugPageWriter* writer, ListPageRange range, int64_t total, const char* urlFormat)
{
    writer->endVariables();
    writer->pageLinks(1, static_cast<int>(total), static_cast<int>(range.first), LIST_PAGE_SIZE, urlFormat);
}

// The list page of the live records of a handle table (vesko://<page>(0, a1, a2)): writeRow(record)
// for the records numbered first..last, counting the occupied slots from the first handle up.
template <typename Record, typename WriteRow>
void writeTableListPage(CDebugPageWriter* writer, const char* what, const CHandleTable& table, int a1, int a2,
    const char* urlFormat, WriteRow writeRow)
{
    const int64_t total = table.liveCount();
    const ListPageRange range = listPageRange(a1, a2, total);
    beginListPage(writer, what, range, total, urlFormat);
    int64_t n = range.first;
    for (int32_t slot = table.nthOccupiedSlot(n); slot >= 0 && n <= range.last; slot = table.nextOccupiedSlot(slot + 1), ++n)
        writeRow(static_cast<Record*>(table.get(int64_t(table.firstHandle()) + slot)));
    endListPage(writer, range, total, urlFormat);
}
