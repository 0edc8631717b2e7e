// Every native the engine registers against its declaration: on the failing paths the declarations
// give (the main window missing, an id or handle that names nothing) it leaves exactly what its
// declared results say those paths leave, in number and type, as the natives reference tells
// titles.
#include "engine/NativeDeclarations.h"
#include "engine/NativeArgs.h"
#include "shell/Engine.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

}
