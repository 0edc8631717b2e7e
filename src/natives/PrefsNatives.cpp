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
#include "engine/NativeDeclarations.h"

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

constexpr NativeDeclaration kPrefsNatives[] = {
    DECLARED(60029, "System:newPrefs", "", "INT32", ANY_WINDOW, prefsNew,
        "A new, empty store; 0 when it cannot be made."),
    DECLARED(60030, "System:prefsOpen", "handle:INT32, source:ANY", "", ANY_WINDOW, prefsOpen,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60031, "System:prefsClose", "handle:INT32", "", ANY_WINDOW, onStore<&CPeluPrefs::close>,
        "CPeluPrefs::close: saves when changed (and not made from a text), then frees the tree."),
    DECLARED(60032, "System:prefsError", "handle:INT32", "INT32", ANY_WINDOW, prefsError,
        "The store's last error code."),
    DECLARED(60033, "System:prefsSetKey", "handle:INT32, keyPath:STRING", "", ANY_WINDOW, onStoreWithText<&CPeluPrefs::setCurrentKey>,
        "CPeluPrefs::setCurrentKey: makes the key current and restarts enumeration (error 3 when not found)."),
    DECLARED(60034, "System:prefsCreateKey", "handle:INT32, keyPath:STRING", "", ANY_WINDOW, onStoreWithText<&CPeluPrefs::createKey>,
        "CPeluPrefs::createKey (error 5 when it cannot be made)."),
    DECLARED(60035, "System:prefsDeleteKey", "handle:INT32, keyPath:STRING", "", ANY_WINDOW, onStoreWithText<&CPeluPrefs::deleteKey>,
        "CPeluPrefs::deleteKey: the key and its subtree."),
    DECLARED(60036, "System:prefsGet", "handle:INT32, keyPath:STRING, name:STRING, default:INT32, encoded:INT32", "STRING", ANY_WINDOW, prefsGet,
        "Sets the store's encoded flag to (encoded != 0), then pushes CPeluPrefs::getStringValue(key path, name, default)."),
    DECLARED(60037, "System:prefsSet", "handle:INT32, keyPath:STRING, name:STRING, value:INT32, encoded:INT32", "", ANY_WINDOW, prefsSet,
        "Sets the encoded flag to (encoded != 0), then CPeluPrefs::setStringValue(key path, name, value)."),
    DECLARED(60038, "System:prefsNext", "handle:INT32", "STRING", ANY_WINDOW, prefsNext,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60039, "System:prefsAddComment", "handle:INT32, text:STRING", "", ANY_WINDOW, prefsAddComment,
        "CPeluPrefs::addComment under the current key (error 3 when the store has none)."),
    DECLARED(60040, "System:prefsSave", "handle:INT32", "", ANY_WINDOW, prefsSave,
        "CPeluPrefs::save(not forced): rewrites the file from the tree."),
    DECLARED(60041, "System:deletePrefs", "handle:INT32", "", ANY_WINDOW, prefsDelete,
        "Destroys the store; its destruction closes it, which rewrites its file when it was changed."),
    DECLARED(60044, "System:prefsOpenText", "handle:INT32, text:STRING", "", ANY_WINDOW, prefsOpenText,
        "CPeluPrefs::openMemory(text, its length): parses the text."),
    DECLARED(60045, "System:prefsText", "handle:INT32", "STRING", ANY_WINDOW, prefsText,
        "The whole store written as text (CPeluPrefs::formatText, measured first, then written into a buffer of that size) and pushed as a new string."),
    DECLARED(60046, "System:prefsClear", "handle:INT32", "", ANY_WINDOW, onStore<&CPeluPrefs::clear>,
        "CPeluPrefs::clear: frees the whole tree without saving."),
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
