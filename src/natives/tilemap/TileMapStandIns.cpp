// The TileMap stand-ins: one row per native with its argument count and its results.
#include "natives/tilemap/TileMapStandIns.h"

#include <array>
#include <utility>

#include "natives/NativeArgs.h"
#include "vm/ScriptError.h"

namespace {

struct StandIn {
    int32_t number;
    const char* name;
    int arguments;
    // One letter a result, pushed in order: '0' INT32 0, '-' INT32 -1, 'o' the null object, 'x'
    // and 'y' the second and third arguments as popped.
    const char* results;
};

constexpr StandIn kStandIns[] = {
    { 180013, "TileMap:renderIntoImage", 4, "" },
    { 180016, "TileMap:reopenTemplate", 2, "" },
    { 180018, "TileMap:renderFeatures", 2, "" },
    { 180029, "TileMap:updateTemplateFrameRate", 2, "" },
};

template <size_t I>
void standIn()
{
    constexpr const StandIn& row = kStandIns[I];
    std::array<uint32_t, 8> popped {};
    for (int i = row.arguments; i-- > 0;)
        popped[size_t(i)] = vmPopRaw().payload;
    scriptError("%s is not available yet\n", row.name);
    for (const char* result = row.results; *result; ++result) {
        switch (*result) {
        case 'o':
            vmPushValue(VESKO_OBJECT, 0);
            break;
        case '-':
            vmPushInt(-1);
            break;
        case 'x':
            vmPushInt(int32_t(popped[1]));
            break;
        case 'y':
            vmPushInt(int32_t(popped[2]));
            break;
        default:
            vmPushInt(0);
            break;
        }
    }
}

template <size_t... I>
constexpr std::array<NativeEntry, sizeof...(I)> entries(std::index_sequence<I...>)
{
    return { NativeEntry { kStandIns[I].number, kStandIns[I].name, standIn<I> }... };
}

constexpr auto kEntries = entries(std::make_index_sequence<std::size(kStandIns)>());

}

void registerTileMapStandIns()
{
    registerNatives(kEntries);
}
