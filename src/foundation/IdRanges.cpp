// The id-range registry. Each owner hands out ids upwards through a window of free ids, starting
// with its whole range; when the window is used up, the widest run of ids not in use becomes the
// next window.
#include "foundation/IdRanges.h"

#include "foundation/LastError.h"

#include <cstdint>
#include <map>
#include <set>

namespace {

struct IdRange {
    int lo;
    int hi;
    int windowLo;
    int windowHi;
    int next; // the id handed out last
    std::set<int> used;
};

std::map<unsigned, IdRange>& registry()
{
    static std::map<unsigned, IdRange> ranges;
    return ranges;
}

// The widest run of ids in lo + 1 .. hi that are not in use (the lowest of equal runs); false
// when every id is in use.
bool widestFreeRun(const IdRange& range, int& first, int& last)
{
    std::int64_t bestWidth = 0;
    std::int64_t previous = range.lo;
    auto consider = [&](std::int64_t from, std::int64_t to) {
        if (to - from + 1 > bestWidth) {
            bestWidth = to - from + 1;
            first = static_cast<int>(from);
            last = static_cast<int>(to);
        }
    };
    for (int id : range.used) {
        consider(previous + 1, static_cast<std::int64_t>(id) - 1);
        previous = id;
    }
    consider(previous + 1, range.hi);
    return bestWidth > 0;
}

}

bool registerIdRange(unsigned owner, int lo, int hi)
{
    for (const auto& [registeredOwner, range] : registry()) {
        if (registeredOwner == owner) {
            setLastErrorCode(LASTERR_OWNER_HAS_RANGE);
            return false;
        }
        if (lo <= range.hi && range.lo <= hi) {
            setLastErrorCode(LASTERR_RANGE_OVERLAPS);
            return false;
        }
    }
    registry().emplace(owner, IdRange { lo, hi, lo, hi, lo, {} });
    return true;
}

int allocateId(unsigned owner)
{
    auto found = registry().find(owner);
    if (found == registry().end())
        return 0;
    IdRange& range = found->second;
    if (range.next < range.windowHi) {
        ++range.next;
    } else {
        if (!widestFreeRun(range, range.windowLo, range.windowHi))
            return 0;
        range.next = range.windowLo;
    }
    range.used.insert(range.next);
    return range.next;
}

void releaseId(unsigned owner, int id)
{
    auto found = registry().find(owner);
    if (found != registry().end() && id >= found->second.lo && id <= found->second.hi)
        found->second.used.erase(id);
}
