// The Bitmap stand-ins: one row per native with its argument count and its results.
#include "natives/BitmapNatives.h"

#include <array>
#include <utility>

#include "natives/NativeArgs.h"
#include "vm/ScriptError.h"

namespace {

// A row gives the native's number, its name, the count of arguments it pops, and the count of
// results.
struct StandIn {
    int32_t number;
    const char* name;
    int arguments;
    int intResults; // INT32 zeros pushed
};

constexpr StandIn kStandIns[] = {
    { 100008, "Bitmap:setFont", 2, 0 },
    { 100009, "Bitmap:printAt", 11, 0 },
    { 100010, "Bitmap:newText", 10, 1 },
};

// Each instantiation reads its own row at compile time, pops that many arguments, reports, and
// pushes the zeros, so the stack stays balanced.
template <size_t I>
void standIn()
{
    constexpr const StandIn& row = kStandIns[I];
    dropArguments(row.arguments);
    scriptError("%s is not available yet\n", row.name);
    for (int i = 0; i < row.intResults; ++i)
        vmPushInt(0);
}

// Expands to one entry per row of kStandIns, so adding a row adds an entry.
template <size_t... I>
constexpr std::array<NativeEntry, sizeof...(I)> entries(std::index_sequence<I...>)
{
    return { NativeEntry { kStandIns[I].number, kStandIns[I].name, standIn<I> }... };
}

constexpr auto kEntries = entries(std::make_index_sequence<std::size(kStandIns)>());

}

void registerBitmapTextNatives()
{
    registerNatives(kEntries);
}
