// The preference-store natives: each pops a store handle and calls one operation of the store.
// The handle 0, and any number that names no live store, makes a native do nothing but leave its
// neutral result.
#include "natives/PrefsNatives.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/Lump.h"
#include "engine/EngineState.h"
#include "engine/NativeArgs.h"
#include "foundation/PeluPrefs.h"

namespace {

// Store handles count up from 1 and are not reused while the counter lasts; 0 names none.
std::map<int32_t, std::unique_ptr<CPeluPrefs>>& stores()
{
    static std::map<int32_t, std::unique_ptr<CPeluPrefs>> table;
    return table;
}
int32_t lastHandle = 0;

CPeluPrefs* findStore(int32_t handle)
{
    auto found = stores().find(handle);
    return found == stores().end() ? nullptr : found->second.get();
}

// The store of the handle popped from the stack (below the other arguments, popped first).
CPeluPrefs* popStore()
{
    return findStore(vmPopInt());
}

int32_t newHandle()
{
    do
        lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
    while (findStore(lastHandle));
    return lastHandle;
}

void prefsNew()
{
    const int32_t handle = newHandle();
    stores()[handle] = std::make_unique<CPeluPrefs>();
    vmPushInt(handle);
}

void prefsDelete()
{
    const int32_t handle = vmPopInt();
    auto found = stores().find(handle);
    if (found == stores().end())
        return;
    // Taken out of the table before it is destroyed (its close writes the file).
    std::unique_ptr<CPeluPrefs> store = std::move(found->second);
    stores().erase(found);
}

void prefsOpen()
{
    const CVeskoValue source = vmPopRaw();
    CPeluPrefs* store = popStore();
    if (!store)
        return;
    if (source.type & VESKO_ARRAY_BIT) {
        const std::string name(static_cast<const char*>(vmArrayDataOr(source.payload, const_cast<char*>(""))));
        store->open(name.c_str());
        return;
    }
    CEngineState* engine = getEngineState();
    CLump* lump = engine ? engine->lumpController.getLump(source.payload) : nullptr;
    if (lump && lump->data)
        store->openMemory(reinterpret_cast<const char*>(lump->data), lump->size);
}

void prefsOpenText()
{
    const std::string text(popText());
    if (CPeluPrefs* store = popStore())
        store->openMemory(text.c_str(), unsigned(text.size()));
}

void prefsText()
{
    CPeluPrefs* store = popStore();
    if (!store) {
        vmPushString("");
        return;
    }
    const int size = store->formatText(nullptr, 0);
    std::vector<char> text(size_t(size > 0 ? size : 1), '\0');
    store->formatText(text.data(), int(text.size()));
    vmPushString(text.data());
}

// A native that calls one operation on the store and leaves nothing.
template <int (CPeluPrefs::*operation)()>
void onStore()
{
    if (CPeluPrefs* store = popStore())
        (store->*operation)();
}

// A native that calls one operation on the store with a key path or a text.
template <int (CPeluPrefs::*operation)(const char*)>
void onStoreWithText()
{
    const std::string text(popText());
    if (CPeluPrefs* store = popStore())
        (store->*operation)(text.c_str());
}

void prefsSave()
{
    if (CPeluPrefs* store = popStore())
        store->save(false);
}

void prefsError()
{
    CPeluPrefs* store = popStore();
    vmPushInt(store ? store->lastError() : 0);
}

void prefsGet()
{
    const auto [encoded] = popInts<1>();
    const std::string defaultValue(popText());
    const std::string name(popText());
    const std::string keyPath(popText());
    CPeluPrefs* store = popStore();
    if (!store) {
        vmPushString(nullptr);
        return;
    }
    store->setEncoded(encoded != 0);
    vmPushString(store->getStringValue(keyPath.c_str(), name.c_str(), defaultValue.c_str()));
}

void prefsSet()
{
    const auto [encoded] = popInts<1>();
    const std::string value(popText());
    const std::string name(popText());
    const std::string keyPath(popText());
    CPeluPrefs* store = popStore();
    if (!store)
        return;
    store->setEncoded(encoded != 0);
    store->setStringValue(keyPath.c_str(), name.c_str(), value.c_str());
}

void prefsNext()
{
    CPeluPrefs* store = popStore();
    vmPushString(store ? store->enumNext() : nullptr);
}

void prefsAddComment()
{
    const std::string text(popText());
    if (CPeluPrefs* store = popStore())
        store->addComment(nullptr, text.c_str());
}

constexpr NativeEntry kPrefsNatives[] = {
    { 60029, "System:newPrefs", prefsNew },
    { 60030, "System:prefsOpen", prefsOpen },
    { 60031, "System:prefsClose", onStore<&CPeluPrefs::close> },
    { 60032, "System:prefsError", prefsError },
    { 60033, "System:prefsSetKey", onStoreWithText<&CPeluPrefs::setCurrentKey> },
    { 60034, "System:prefsCreateKey", onStoreWithText<&CPeluPrefs::createKey> },
    { 60035, "System:prefsDeleteKey", onStoreWithText<&CPeluPrefs::deleteKey> },
    { 60036, "System:prefsGet", prefsGet },
    { 60037, "System:prefsSet", prefsSet },
    { 60038, "System:prefsNext", prefsNext },
    { 60039, "System:prefsAddComment", prefsAddComment },
    { 60040, "System:prefsSave", prefsSave },
    { 60041, "System:deletePrefs", prefsDelete },
    { 60044, "System:prefsOpenText", prefsOpenText },
    { 60045, "System:prefsText", prefsText },
    { 60046, "System:prefsClear", onStore<&CPeluPrefs::clear> },
};

}

void registerPrefsNatives()
{
    releasePrefsStores();
    registerNatives(kPrefsNatives);
}

void releasePrefsStores()
{
    for (auto& [handle, store] : stores())
        store->discard();
    stores().clear();
}
