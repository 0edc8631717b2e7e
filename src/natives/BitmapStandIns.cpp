// The Bitmap stand-ins: one row per native with its argument count and its results.
#include "natives/BitmapStandIns.h"

#include <array>
#include <utility>

#include "natives/NativeArgs.h"
#include "vm/ScriptError.h"

namespace {

struct StandIn {
    int32_t number;
    const char* name;
    int arguments;
    int intResults; // INT32 zeros pushed
};

constexpr StandIn kStandIns[] = {
    { 100003, "Bitmap:draw", 4, 0 },
    { 100007, "Bitmap:clear", 2, 0 },
    { 100008, "Bitmap:setFont", 2, 0 },
    { 100009, "Bitmap:printAt", 11, 0 },
    { 100010, "Bitmap:newText", 10, 1 },
    { 100011, "Bitmap:line", 5, 0 },
    { 100012, "Bitmap:rect", 5, 0 },
    { 100013, "Bitmap:circle", 4, 0 },
    { 100014, "Bitmap:polygon", 2, 0 },
    { 100015, "Bitmap:ellipse", 6, 0 },
    { 100016, "Bitmap:curve", 6, 0 },
    { 100017, "Bitmap:fill", 4, 0 },
    { 100018, "Bitmap:plot", 3, 0 },
    { 100019, "Bitmap:plotArray", 2, 0 },
    { 100020, "Bitmap:rectFilled", 6, 0 },
    { 100021, "Bitmap:circleFilled", 5, 0 },
    { 100022, "Bitmap:polygonFilled", 3, 0 },
    { 100023, "Bitmap:ellipseFilled", 7, 0 },
    { 100024, "Bitmap:getPixel", 3, 1 },
    { 100025, "Bitmap:getXSize", 1, 1 },
    { 100026, "Bitmap:getYSize", 1, 1 },
    { 100027, "Bitmap:getBitDepth", 1, 1 },
    { 100028, "Bitmap:penColor", 2, 0 },
    { 100029, "Bitmap:penSize", 2, 0 },
    { 100030, "Bitmap:penImage", 2, 0 },
    { 100032, "Bitmap:setClutFromImage", 2, 0 },
    { 100033, "Bitmap:setClutFromResource", 2, 0 },
    { 100034, "Bitmap:setColor", 3, 0 },
    { 100036, "Bitmap:renderInto", 4, 0 },
    { 100037, "Bitmap:opaqueBounds", 1, 4 },
    { 100038, "Bitmap:renderIntoSimple", 2, 0 },
    { 100041, "Bitmap:compare", 2, 1 },
    { 100044, "Bitmap:paletteRamp", 5, 0 },
    { 100045, "Bitmap:getPalette", 3, 1 },
    { 100046, "Bitmap:setPalette", 4, 0 },
    { 100047, "Bitmap:registrationPoint", 1, 2 },
    { 100048, "Bitmap:adjustPalette", 5, 0 },
    { 100049, "Bitmap:flipX", 2, 0 },
    { 100050, "Bitmap:flipY", 2, 0 },
    { 100052, "Bitmap:renderSprite", 4, 0 },
};

template <size_t I>
void standIn()
{
    constexpr const StandIn& row = kStandIns[I];
    dropArguments(row.arguments);
    scriptError("%s is not available yet\n", row.name);
    for (int i = 0; i < row.intResults; ++i)
        vmPushInt(0);
}

template <size_t... I>
constexpr std::array<NativeEntry, sizeof...(I)> entries(std::index_sequence<I...>)
{
    return { NativeEntry { kStandIns[I].number, kStandIns[I].name, standIn<I> }... };
}

constexpr auto kEntries = entries(std::make_index_sequence<std::size(kStandIns)>());

}

void registerBitmapStandIns()
{
    registerNatives(kEntries);
}
