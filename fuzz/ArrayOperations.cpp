// Script array operations driven by arbitrary bytes: every index, bound, count and handle a
// script can pass, in any order, must end in a report or a result, never outside an array.
#include "support/QuietLogger.h"

#include "natives/StringNatives.h"
#include "vm/HandleTable.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoStrings.h"
#include "vm/VmInterface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte() { return size ? (--size, *data++) : 0; }
    int32_t small() { return static_cast<int8_t>(byte()); }
    int32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return static_cast<int32_t>(value);
    }
};

// The most element places (elements and spare places) the arrays of one input may hold together:
// an input stops once they hold more. No operation makes or grows by more than the arrays already
// hold (a copy, a join, an insert of another array) plus a few places, and no array is made above
// the cap (see the bounds below), so every input stays within a few times this, and no operation
// visits more elements.
constexpr int64_t MAX_LIVE_PLACES = 4096;
// zfkstring:appendChar (text, count, character).
constexpr int APPEND_CHAR_NATIVE = 140001;

const uint32_t elementTypes[] = { VESKO_BYTE, VESKO_CHAR, VESKO_INT32, VESKO_FLOAT, VESKO_OBJECT, VESKO_ANY,
    VESKO_STRING, VESKO_STRING_LIST, 0x00300000 | VESKO_STRUCT, 0x00100000 | VESKO_STRUCT, VESKO_STRUCT, 11 };

// The element places of every live array: its elements and spare places. Left out of the
// coverage: the walk's own branches would count every live array as something new.
__attribute__((no_sanitize("coverage"))) int64_t liveArrayPlaces()
{
    int64_t places = 0;
    vmArrayTable.forEachLive([&places](void* record, uint32_t) {
        const auto* array = static_cast<const CVeskoArray*>(record);
        places += array->elementCount() + array->frontSlack() + array->backSlack();
    });
    return places;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerStringNatives();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    Input in { data, size };
    uint32_t handles[4] = {};
    auto pick = [&]() -> uint32_t& { return handles[in.byte() % 4]; };
    auto array = [&]() { uint32_t h = pick(); return isLiveArrayHandle(h) ? vmArrayPtr(h) : nullptr; };
    char key[2] = { 0, 0 };

    while (in.size && liveArrayPlaces() <= MAX_LIVE_PLACES) {
        uint8_t op = in.byte();
        if (op < 16) {
            uint32_t type = elementTypes[in.byte() % (sizeof elementTypes / sizeof elementTypes[0])];
            const int32_t lo = in.small() * 300;
            int32_t bounds[4] = { 0, 0, lo, lo + in.small() };
            if (op % 3 == 0)
                bounds[0] = in.small(), bounds[1] = in.small();
            else if (op % 3 == 1)
                bounds[2] = in.word(), bounds[3] = in.word();
            // Bounds of more elements than the cap are not asked for where the engine would make
            // them: it would zero them all (a quarter of a gigabyte at most) before the input could
            // use a few. Bounds past the engine's own cap are, for its refusal.
            const int64_t columns = std::max<int64_t>(int64_t(bounds[3]) - bounds[2] + 1, 0);
            const int64_t rows = op % 3 == 0 ? std::max<int64_t>(int64_t(bounds[1]) - bounds[0] + 1, 0) : 1;
            const int64_t elements = rows * columns;
            if (elements > MAX_LIVE_PLACES && elements * CVeskoArray::elementSizeOf(type) <= MAX_ARRAY_BYTES) {
                pick() = 0;
                continue;
            }
            CVeskoArray* made = op % 3 == 0 ? CVeskoArray::create(type, bounds[0], bounds[1], bounds[2], bounds[3])
                                            : CVeskoArray::create(type, bounds[2], bounds[3]);
            pick() = made ? made->handle() : 0;
            continue;
        }
        CVeskoArray* a = array();
        if (!a)
            continue;
        // Growth by runs of characters and at both ends in turn.
        if (op >= 224) {
            switch (op % 3) {
            case 0: {
                const uint8_t character = in.byte();
                a->appendRepeated(character, in.small());
                break;
            }
            case 1: {
                vmPushValue(VESKO_STRING, a->handle());
                vmPushInt(in.small());
                vmPushInt(in.byte());
                lookupSyscall(APPEND_CHAR_NATIVE)();
                vmDefaultStack.clear();
                break;
            }
            case 2: {
                const uint8_t value = in.byte();
                for (int pairs = in.byte() % 64; pairs > 0; --pairs) {
                    a->insertLower(value);
                    a->insertUpper(value);
                }
                break;
            }
            }
            continue;
        }
        switch (op % 32) {
        case 0: a->get(in.small()); break;
        case 1: a->set(in.small(), in.byte()); break;
        case 2: a->get2(in.small(), in.small()); break;
        case 3: a->set2(in.small(), in.small(), in.byte()); break;
        case 4: (void)a->record(in.small())[0]; break;
        case 5: a->insertUpper(in.byte()); break;
        case 6: a->insertLower(in.byte()); break;
        case 7: a->insertBefore(in.small(), in.byte()); break;
        case 8: a->insertAfter(in.small(), in.byte()); break;
        case 9: a->insertArray(in.small(), pick()); break;
        case 10: a->deleteLower(); break;
        case 11: a->deleteUpper(); break;
        case 12: a->deleteIndex(in.small(), in.small()); break;
        case 13: key[0] = static_cast<char>(in.byte()); a->setByStrKey(key, in.byte()); break;
        case 14: key[0] = static_cast<char>(in.byte()); a->getByStrKey(key); break;
        case 15: a->setByIntKey(in.small(), in.byte()); break;
        case 16: a->getByIntKey(in.small()); (void)a->recordByIntKey(in.small())[0]; break;
        case 17: a->indexOf(in.byte()); a->findRecord(vmZeroRecord); break;
        case 18: a->randomElement(); break;
        case 19: pick() = a->clone(); break;
        case 20: pick() = a->range1(in.small(), in.small()); break;
        case 21: pick() = a->range2(in.small(), in.small(), in.small(), in.small()); break;
        case 22: a->paste1(in.small(), pick()); break;
        case 23: a->paste2(in.small(), in.small(), pick()); break;
        case 24: if (CVeskoArray* b = array()) replaceArrayWithCopy(a, b); break;
        case 25: a->stringLength(); stringCompare(a->handle(), pick()); break;
        case 26: pick() = stringAdd(a->handle(), pick()); pick() = stringAddChar(a->handle(), in.byte()); break;
        case 27: stringAppend(a->handle(), pick()); break;
        case 28: a->dump(in.byte() & 1, in.small()); break;
        case 29: a->setOutOfBoundsDefault(in.byte()); break;
        case 30: a->reserve(in.byte(), in.byte()); break;
        case 31:
            vmPushValue(VESKO_STRING, a->handle());
            vmPopString("");
            vmArrayGet(a->handle(), in.small());
            vmArraySet(static_cast<uint32_t>(in.word()), in.small(), 1);
            if (in.byte() & 1)
                freeArray(a->handle());
            break;
        }
    }
    freeAllArrays();
    vmDefaultStack.clear();
    return 0;
}
