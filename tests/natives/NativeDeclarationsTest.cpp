// Every native the engine registers against its declaration: on the failing paths the declarations
// give (the main window missing, an id or handle that names nothing) it leaves exactly what its
// declared results say those paths leave, in number and type, as the natives reference tells
// titles; and every native that reads an array argument outlives arrays of odd shapes there.
#include "engine/NativeDeclarations.h"
#include "engine/NativeArgs.h"
#include "net/NetworkConnectionNatives.h"
#include "shell/Engine.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vm/VeskoArray.h"
#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

namespace {

// Ids and handles of each declared kind that name nothing (never 0, which several natives take as
// "make one" or "none"): CONNECTION covers the connections' and acceptors' range and the HTTP
// requests' range.
const std::map<std::string, std::vector<int32_t>> kUnknownIds = {
    { "BITMAP", { 19999999 } },
    { "SPRITE", { 29999999 } },
    { "SOUND", { 39999999 } },
    { "ASSET", { 999999999 } },
    { "FILE", { 7000010 } },
    { "CONNECTION", { 71050, 71150 } },
    { "DATABASE", { 131999 } },
    { "TILEMAP", { 5 } },
};

// The declared types of a declaration's arguments ("name:TYPE, ..."), in script order.
std::vector<std::string> argumentTypes(const NativeDeclaration& declaration)
{
    std::vector<std::string> types;
    std::istringstream list(declaration.arguments);
    std::string entry;
    while (std::getline(list, entry, ','))
        types.push_back(entry.substr(entry.find(':') + 1));
    return types;
}

bool isId(const std::string& type)
{
    return kUnknownIds.count(type) != 0;
}

// An argument of a declared type: number (an INT32, or any value), 1.0, "", the null object, an
// array of four zeros of the declared element type; the idChoice-th id that names nothing (the
// last when the kind has fewer).
CVeskoValue argumentOf(const std::string& type, int32_t number, size_t idChoice)
{
    if (isId(type)) {
        const std::vector<int32_t>& ids = kUnknownIds.at(type);
        return intArg(ids[std::min(idChoice, ids.size() - 1)]);
    }
    if (type == "FLOAT")
        return floatArg(1.0f);
    if (type == "STRING")
        return textArg("");
    if (type == "OBJECT")
        return objectArg(0);
    const std::map<std::string, uint32_t> arrays
        = { { "INT32[]", VESKO_INT32 }, { "FLOAT[]", VESKO_FLOAT }, { "ARRAY", VESKO_INT32 } };
    if (arrays.count(type)) {
        const uint32_t element = arrays.at(type);
        return arrayArg(element, vmNewArray(element, 1, 4).handle);
    }
    EXPECT_TRUE(type == "INT32" || type == "ANY") << "an argument type this test does not make: " << type;
    return intArg(number);
}

std::vector<CVeskoValue> argumentsOf(const NativeDeclaration& declaration, int32_t number, size_t idChoice = 0)
{
    std::vector<CVeskoValue> values;
    for (const std::string& type : argumentTypes(declaration))
        values.push_back(argumentOf(type, number, idChoice));
    return values;
}

// The values as "(type word) payload, ..." for failure messages.
std::string printed(const std::vector<CVeskoValue>& values)
{
    std::string text = "[";
    for (const CVeskoValue& value : values)
        text += (text.size() > 1 ? ", " : "") + std::string(veskoTypeName(value.type)) + " "
            + std::to_string(value.payload);
    return text + "]";
}

bool leavesCase(const std::vector<CVeskoValue>& left, const NativeResults& results, bool neutralValues)
{
    if (left.size() != results.count)
        return false;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].type != results.types[i] || (neutralValues && left[i].payload != 0))
            return false;
    return true;
}

std::string label(const NativeDeclaration& declaration)
{
    return std::to_string(declaration.number) + " " + (declaration.name ? declaration.name : "(no name)")
        + " declared \"" + declaration.results + "\"";
}

TEST(NativeDeclarations, WithoutTheMainWindowEveryNativeThatNeedsItReportsAndLeavesItsNeutralResults)
{
    NativesWorld world;
    int checked = 0;
    for (const NativeDeclaration* declaration : declaredNatives()) {
        if (!declaration->mainWindow)
            continue;
        ++checked;
        world.reports.clear();
        const std::vector<CVeskoValue> left = callNative(declaration->handler, argumentsOf(*declaration, 1));
        ASSERT_GE(declaration->failing.count, 1u) << label(*declaration);
        EXPECT_TRUE(leavesCase(left, declaration->failing.cases[0], true))
            << label(*declaration) << " left " << printed(left);
        EXPECT_EQ(world.reports.errors(), std::vector<std::string> { MAIN_WINDOW_MISSING }) << label(*declaration);
    }
    EXPECT_GT(checked, 100);
}

TEST(NativeDeclarations, ForAnIdThatNamesNothingEveryNativeLeavesWhatItsFailingPathsAreDeclaredToLeave)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(320, 200));
    int checked = 0;
    for (const NativeDeclaration* declaration : declaredNatives()) {
        const std::vector<std::string> types = argumentTypes(*declaration);
        if (std::none_of(types.begin(), types.end(), isId))
            continue;
        ++checked;
        const NativeFailing& failing = declaration->failing;
        ASSERT_GE(failing.count, 1u) << label(*declaration);
        // The other INT32 arguments take the first few values, which most modes and selectors are.
        for (size_t idChoice : { 0, 1 }) {
            for (int32_t number : { 0, 1, 2, 3 }) {
                world.reports.clear();
                // A native that waits for a key (Window:doModal) finds one.
                world.engine().pushKey(13);
                const std::vector<CVeskoValue> left
                    = callNative(declaration->handler, argumentsOf(*declaration, number, idChoice));
                while (world.engine().hasKey())
                    world.engine().popKey();
                EXPECT_TRUE(std::any_of(failing.cases, failing.cases + failing.count,
                    [&](const NativeResults& results) { return leavesCase(left, results, false); }))
                    << label(*declaration) << " with " << number << " for the other INT32 arguments left "
                    << printed(left);
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// ---- Arrays of odd shapes ----

// The element type of the arrays made for an argument of a declared type (an INT32 array for
// ARRAY and ANY).
uint32_t elementTypeFor(const std::string& type)
{
    if (type == "FLOAT[]")
        return VESKO_FLOAT;
    if (type == "STRING" || type == "CHAR[]")
        return VESKO_CHAR;
    EXPECT_TRUE(type == "INT32[]" || type == "ARRAY" || type == "ANY")
        << "an array argument type this test does not make: " << type;
    return VESKO_INT32;
}

// Fills the storage of an array of four elements per row with 1, 2, 3 and 0 (FLOAT: those values
// as floats); a CHAR array with "abc" and its terminator when it is text, else it stays zeros (the
// empty text: a name that names no file). Gives its handle.
uint32_t filled(CVeskoArray* array, bool text = false)
{
    if (array->type() == VESKO_CHAR && !text)
        return array->handle();
    const bool floats = array->type() == VESKO_FLOAT;
    const uint8_t* end = array->elements() + array->elementCount() * array->elementSize();
    for (uint8_t* at = array->elements(); at && at < end; at += array->elementSize()) {
        const int32_t k = int32_t((at - array->elements()) / array->elementSize()) % 4;
        const uint32_t value
            = array->type() == VESKO_CHAR ? uint32_t(k == 3 ? 0 : 'a' + k) : uint32_t(k == 3 ? 0 : k + 1);
        const uint32_t word = floats ? payloadOfFloat(float(value)) : value;
        if (array->elementSize() == 1)
            *at = uint8_t(word);
        else
            std::memcpy(at, &word, 4);
    }
    return array->handle();
}

// The shapes a script or a peer can give an array argument besides a plain 1..n array. A CHAR
// array of an odd shape holds zeros: the natives that take a file name read the empty name.
struct OddShape {
    const char* name;
    uint32_t (*make)(uint32_t elementType);
};
constexpr int32_t kSliceLo = INT32_MAX - 3;
const OddShape kOddShapes[] = {
    { "a 2-D array of 0 rows, columns 1..4", [](uint32_t t) { return CVeskoArray::create(t, 1, 0, 1, 4)->handle(); } },
    { "a 2-D array of 1 x 4", [](uint32_t t) { return filled(CVeskoArray::create(t, 1, 1, 1, 4)); } },
    { "an empty 1-D array", [](uint32_t t) { return CVeskoArray::create(t, 1, 0)->handle(); } },
    { "a slice ending at INT32_MAX", [](uint32_t t) { return filled(CVeskoArray::create(t, kSliceLo, INT32_MAX)); } },
};

// Ids and handles that name something, made through the natives in a world with a window: an
// 8-bit bitmap, a sprite showing it, a file open for writing, a UDP connection without and one
// with the object protocol. The other kinds have only the ids that name nothing.
std::map<std::string, std::vector<int32_t>> liveIds(const std::string& folder)
{
    const int32_t bitmap = callForInt(100001, intArgs({ 8, 8, 8 }));
    const int32_t sprite = callForInt(30001, {});
    callNative(30018, intArgs({ sprite, bitmap }));
    const int32_t file = callForInt(20001, { textArg((folder + "/blocks.bin").c_str()), intArg(1) });
    std::vector<int32_t> connections;
    for (int32_t mask : { 0x20000, 0x20002 }) {
        const int32_t handle = callForInt(70022, {});
        callNative(70001, { intArg(handle), textArg("127.0.0.1:9"), intArg(mask), intArg(0) });
        connections.push_back(handle);
    }
    return { { "BITMAP", { bitmap } }, { "SPRITE", { sprite } }, { "FILE", { file } }, { "CONNECTION", connections } };
}

// Every case of a declaration's results ("A or B; failing C": A and B).
std::vector<NativeResults> declaredCases(const NativeDeclaration& declaration)
{
    const std::string_view cases = native_detail::casesOf(declaration.results);
    std::vector<NativeResults> list;
    for (size_t i = 0; i < native_detail::caseCount(cases); ++i)
        list.push_back(native_detail::parseCase(native_detail::caseAt(cases, i)));
    return list;
}

// Each argument a native reads as an array takes each odd shape in turn (the others plain arrays
// 1..4 of the declared element type), with the ids that name something and those that name
// nothing, and the other INT32 arguments 0 to 3 and the slice's first index: no call may fault
// (the sanitizers watch), a call that reports leaves what the native's failing paths are declared
// to leave, any other call one of its declared cases.
TEST(NativeDeclarations, EveryNativeReadingAnArrayOutlivesArraysOfOddShapesThere)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(320, 200));
    char folder[] = "/tmp/gorvax-shapes-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::map<std::string, std::vector<int32_t>> ids = liveIds(folder);
    for (const auto& [kind, unknown] : kUnknownIds)
        ids[kind].insert(ids[kind].end(), unknown.begin(), unknown.end());
    ASSERT_EQ(world.reports.errors(), std::vector<std::string> {}) << "the live ids are made";

    int checked = 0;
    for (const NativeDeclaration* declaration : declaredNatives()) {
        if (declaration->arrayArguments == 0)
            continue;
        ++checked;
        const std::vector<std::string> types = argumentTypes(*declaration);
        const std::vector<NativeResults> cases = declaredCases(*declaration);
        const NativeFailing& failing = declaration->failing;
        size_t idChoices = 1;
        for (const std::string& type : types)
            idChoices = std::max(idChoices, ids.count(type) ? ids.at(type).size() : 1);
        for (size_t odd = 0; odd < types.size(); ++odd) {
            if (!(declaration->arrayArguments & (1u << odd)))
                continue;
            for (const OddShape& shape : kOddShapes) {
                for (size_t idChoice = 0; idChoice < idChoices; ++idChoice) {
                    for (int32_t number : { 0, 1, 2, 3, kSliceLo }) {
                        std::vector<CVeskoValue> args;
                        for (size_t k = 0; k < types.size(); ++k) {
                            const std::string& type = types[k];
                            if (declaration->arrayArguments & (1u << k)) {
                                const uint32_t element = elementTypeFor(type);
                                const uint32_t handle = k == odd
                                    ? shape.make(element)
                                    : filled(CVeskoArray::create(element, 1, 4), true);
                                args.push_back(arrayArg(element, handle));
                            } else if (ids.count(type)) {
                                const std::vector<int32_t>& choices = ids.at(type);
                                args.push_back(intArg(choices[std::min(idChoice, choices.size() - 1)]));
                            } else {
                                args.push_back(argumentOf(type, number, 0));
                            }
                        }
                        world.reports.clear();
                        const std::vector<CVeskoValue> left = callNative(declaration->handler, args);
                        const bool refused = !world.reports.errors().empty();
                        const bool declared = refused
                            ? std::any_of(failing.cases, failing.cases + failing.count,
                                  [&](const NativeResults& results) { return leavesCase(left, results, false); })
                            : std::any_of(cases.begin(), cases.end(),
                                  [&](const NativeResults& results) { return leavesCase(left, results, false); });
                        EXPECT_TRUE(declared) << label(*declaration) << " with " << shape.name << " as argument "
                                              << odd + 1 << (refused ? " reported and" : "") << " left "
                                              << printed(left) << " for " << printed(args);
                    }
                }
            }
        }
    }
    callNative(30004, { intArg(ids.at("SPRITE").front()) });
    cleanupNetworkConnections();
    std::filesystem::remove_all(folder);
    EXPECT_GT(checked, 30);
}

}
