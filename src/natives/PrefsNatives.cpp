// The preference-store natives: each pops a store handle and calls one operation of the store.
// The handle 0, and any number that names no live store, makes a native do nothing but leave its
// neutral result.
#include "natives/PrefsNatives.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/Lump.h"
#include "engine/EngineState.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "foundation/PathMapping.h"
#include "foundation/PeluPrefs.h"

namespace {

// Store handles count up from 1 and are not reused while the counter lasts; 0 names none.
std::map<int32_t, std::unique_ptr<CPeluPrefs>>& stores()
{
    // The table is built on first call, so it exists whenever any native or releasePrefsStores
    // reaches it. It owns every store, and erasing an entry frees its store.
    static std::map<int32_t, std::unique_ptr<CPeluPrefs>> table;
    return table;
}
// This is the handle given out last, and newHandle counts on from it. Nothing resets it, so
// releasePrefsStores frees the stores but the numbering goes on.
int32_t lastHandle = 0;

CPeluPrefs* findStore(int32_t handle)
{
    // find, not operator[], so a lookup of an unknown handle adds nothing to the table.
    auto found = stores().find(handle);
    return found == stores().end() ? nullptr : found->second.get();
}

// A store handle argument: a handle that names no store leaves the neutral result.
using Store = LiveHandle<CPeluPrefs, findStore>;

int32_t newHandle()
{
    // Wraps from INT32_MAX to 1, so 0 and negative numbers are never given out, and steps past any
    // number still naming a store: with 1 and 2 live and lastHandle at INT32_MAX, the next handle
    // is 3.
    do
        lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
    while (findStore(lastHandle));
    return lastHandle;
}

int32_t prefsNew()
{
    const int32_t handle = newHandle();
    // The store starts empty and unread; the System:newPrefs text says what it refuses until it is
    // read.
    stores()[handle] = std::make_unique<CPeluPrefs>();
    return handle;
}

// Closes the store, writing it when it was changed, and frees the handle. A changed store that is
// not written loses its changes, and the handle is gone with which prefsError would have said so:
// that warns, naming the file.
void prefsDelete(NativeName native, int32_t handle)
{
    auto found = stores().find(handle);
    // An unknown handle does nothing: there is no close and no warning.
    if (found == stores().end())
        return;
    // Taken out of the table before it is closed.
    std::unique_ptr<CPeluPrefs> store = std::move(found->second);
    // Erased right after the move, so the handle is free for newHandle again and the table keeps
    // no emptied entry; the store lives in the local pointer until the function returns.
    stores().erase(found);
    // file starts as the store's own name and is replaced by its host path only when not empty, so
    // a store without a file keeps the empty name that selects "it has no file".
    std::string file = store->fileName();
    if (!file.empty())
        toHostPath(store->fileName(), file);
    // The reason is chosen from the store as it is before close() runs: no file first, then a
    // failed read, and otherwise the write itself failed.
    const char* why = "the file could not be written";
    if (file.empty())
        why = "it has no file";
    else if (store->loadError() != CPeluPrefs::PrefsOk)
        why = "the file could not be read when the store was opened (or its folder was missing)";
    // With a file the message reads "<native> did not write the changed store to <host path>:
    // <why>; its changes are lost"; without one the " to" part is left out.
    const std::string to = file.empty() ? "" : " to " + file;
    // Only PrefsCannotWrite warns; any other result of close passes silently, and the store is
    // freed either way when the local pointer goes out of scope.
    if (store->close() == CPeluPrefs::PrefsCannotWrite)
        nativeReport(NativeReport::WARNING, "%s did not write the changed store%s: %s; its changes are lost",
            native.text, to.c_str(), why);
}

// The source is a file name (a string) or an asset id.
void prefsOpen(Store store, AnyValue source)
{
    // A value carrying the array bit is a string or other array whose payload is its handle;
    // anything else is taken as an asset id.
    if (source.value.type & VESKO_ARRAY_BIT) {
        // The text is copied into a std::string before open is called with it.
        const std::string name(vmArrayText(source.value.payload, ""));
        store->open(name.c_str());
        return;
    }
    CEngineState* engine = getEngineState();
    // Without an engine state or an asset of that id nothing is called, so the store and its error
    // stay as they were.
    CLump* lump = engine ? engine->lumpController.getLump(source.value.payload) : nullptr;
    // An asset without data is skipped the same way.
    if (lump && lump->data)
        store->openMemory(reinterpret_cast<const char*>(lump->data), lump->size);
}

void prefsOpenText(Store store, Text text)
{
    // The length is taken by strlen, so the text read ends at its first zero byte.
    store->openMemory(text.chars, unsigned(std::strlen(text.chars)));
}

// The empty string (not the null one) for a handle that names no store.
std::string prefsText(int32_t handle)
{
    // The store is looked up by plain handle rather than through Store, so an unknown handle can
    // return the empty string instead of the neutral result.
    CPeluPrefs* store = findStore(handle);
    if (!store)
        return "";
    // Two passes: a null buffer of size 0 asks for the size, then the text is formatted into a
    // buffer of that size. The buffer is at least one byte, so for a size of 0 or less it holds a
    // single zero and the result is the empty string.
    const int size = store->formatText(nullptr, 0);
    std::vector<char> text(size_t(size > 0 ? size : 1), '\0');
    store->formatText(text.data(), int(text.size()));
    // The result is copied up to the first zero byte.
    return text.data();
}

// A native that calls one operation on the store with a key path or a text.
template <int (CPeluPrefs::*operation)(const char*)>
void onStoreWithText(Store store, Text text)
{
    (store.object->*operation)(text.chars);
}

void prefsClose(Store store)
{
    // Closing keeps the handle: the store stays in the table, emptied, for a later
    // System:prefsOpen.
    store->close();
}

void prefsClear(Store store)
{
    store->clear();
}

void prefsSave(Store store)
{
    store->save(false);
}

int32_t prefsError(Store store)
{
    // The code of the store's last operation, as the System:prefsError text lists them.
    return store->lastError();
}

PushText prefsGet(Store store, Text keyPath, Text name, Text defaultValue, int32_t encoded)
{
    // The encoded flag is set on the store, so each get and set sets it from its own argument
    // rather than keeping the previous call's.
    store->setEncoded(encoded != 0);
    return PushText { store->getStringValue(keyPath.chars, name.chars, defaultValue.chars) };
}

void prefsSet(Store store, Text keyPath, Text name, Text value, int32_t encoded)
{
    store->setEncoded(encoded != 0);
    store->setStringValue(keyPath.chars, name.chars, value.chars);
}

PushText prefsNext(Store store)
{
    return PushText { store->enumNext() };
}

void prefsAddComment(Store store, Text text)
{
    // A null key path: the comment goes under the current key, as the System:prefsAddComment text
    // says.
    store->addComment(nullptr, text.chars);
}

// Each entry gives the number, the script name, the parameters, the result type, a window flag,
// the function and its text. The numbers run from 60029 to 60046 without 60042 and 60043, which
// makes sixteen natives.
constexpr NativeDeclaration kPrefsNatives[] = {
    NATIVE(60029, "System:newPrefs", "", "INT32", ANY_WINDOW, prefsNew,
        "A new, empty preference store's handle (from 1 up). The store, like one System:prefsClose has closed, "
        "refuses every change until System:prefsOpen or System:prefsOpenText reads it (or System:prefsClear gives "
        "it an empty tree): System:prefsSet (storing nothing) and System:prefsCreateKey set error 5, "
        "System:prefsSetKey, System:prefsDeleteKey and System:prefsAddComment error 3. Stores still open when the "
        "title ends are dropped unsaved: close or save them first."),
    NATIVE(60030, "System:prefsOpen", "handle:INT32, source:ANY", "", ANY_WINDOW, prefsOpen,
        "Reads the store, after closing what it held (saving unsaved changes), from a file named by a string or "
        "from the text of an asset given by its id (such a store is never saved). The file name is used as it is "
        "(aliases expanded: `$game\\` the title's folder, `$user\\` the user's own folder; a plain name taken "
        "from the current folder); another array is read as the bytes of its elements up to the first 0, and the "
        "null string names no file (error 1, a store never written). A missing file in an existing folder gives an "
        "empty store that saves to that name (error 1). A file that cannot be read (a folder, one of more than "
        "256 MiB, one the user may not read) or that the store cannot read whole (a `]` line outside a block "
        "section, a section without a name, a zero byte, keys more than 256 deep or with a path of more than 1039 "
        "characters) sets error 1, or 2 for a fault inside a section, and the store holds what came before the "
        "fault; such a file is never overwritten, and a store whose folder is missing is never written, even once "
        "the folder is made: their saves and closes set error 7. A new or closed store takes changes only once it "
        "is read (see System:newPrefs). An unknown handle does nothing, and an unknown asset leaves the store and "
        "its error as they were."),
    NATIVE(60031, "System:prefsClose", "handle:INT32", "", ANY_WINDOW, prefsClose,
        "Saves the store when it was changed, as System:prefsSave does, and empties it; error 7 when a changed store "
        "is not written (its file could not be read or cannot be written: its changes are lost), else 0. A store "
        "read from a text or an asset has no file and writes nothing. An unknown handle does nothing."),
    NATIVE(60032, "System:prefsError", "handle:INT32", "INT32", ANY_WINDOW, prefsError,
        "The code the store's last operation left: 0 done, 1 file not read, 2 bad text, 3 key not found, 4 value "
        "not found, 5 key or value not made, 7 file not written, 8 no more entries, 9 an encoded value failed its "
        "check; 0 for an unknown handle."),
    NATIVE(60033, "System:prefsSetKey", "handle:INT32, keyPath:STRING", "", ANY_WINDOW,
        onStoreWithText<&CPeluPrefs::setCurrentKey>,
        "Makes the key current and restarts System:prefsNext's walk over it (error 3 when it is missing: the current "
        "key stays). A key path is key names separated by `:`, `/` or `\\`; a leading separator starts at the "
        "root, otherwise at the current key. An unknown handle does nothing."),
    NATIVE(60034, "System:prefsCreateKey", "handle:INT32, keyPath:STRING", "", ANY_WINDOW,
        onStoreWithText<&CPeluPrefs::createKey>,
        "Creates the key and those above it, from the root when the path starts with a separator or `[` (`[bad` "
        "makes the key bad at the root), else from the current key. A key whose path from the root (`/` and the "
        "name of each key) would pass the 1039 characters the store reads back (a name of 1039 characters at the "
        "root, or of 520 under a key of 518), a name that would not read back as that key (one holding `[`, `]`, "
        "`=` or a line break) or a key more than 256 levels deep sets error 5; keys made before such a name stay. "
        "Making a key does not by itself count as a change to write. An unknown handle does nothing."),
    NATIVE(60035, "System:prefsDeleteKey", "handle:INT32, keyPath:STRING", "", ANY_WINDOW,
        onStoreWithText<&CPeluPrefs::deleteKey>,
        "Deletes the key with everything below it (error 3 when it is missing; the root is never deleted: error 3 "
        "too); a change to write. The empty path names the current key itself; when the current key is deleted or "
        "lies below the deleted one, the root becomes current. The key leaves every walk of System:prefsNext: a "
        "walk over it or a key below it starts again over the current key. An unknown handle does nothing."),
    NATIVE(60036, "System:prefsGet", "handle:INT32, keyPath:STRING, name:STRING, default:STRING, encoded:INT32",
        "STRING", ANY_WINDOW, prefsGet,
        "The text of the value name under the key path, read as encoded when encoded is not 0; the default when it "
        "or its key is missing (error 4) or an encoded value fails its check (error 9); the null string for an "
        "unknown handle."),
    NATIVE(60037, "System:prefsSet", "handle:INT32, keyPath:STRING, name:STRING, value:STRING, encoded:INT32", "",
        ANY_WINDOW, prefsSet,
        "Sets the value name under the key path (the key is created as System:prefsCreateKey creates it, error 5 "
        "when it is not), stored encoded when encoded is not 0; saved by System:prefsSave, System:prefsClose or "
        "System:deletePrefs. Not encoded, a name or value the file could not give back as it is sets error 5 and "
        "stores nothing: a line break in the value; an empty name, or one holding '=' or a line break, starting or "
        "ending with a blank, starting with ';' or '[', or starting with ']' and a blank (or ']' alone). Encoded, "
        "names and values are stored as Base64 and only an empty name, or a name or value of more than 64 MiB, is "
        "refused. An unknown handle does nothing."),
    NATIVE(60038, "System:prefsNext", "handle:INT32", "STRING", ANY_WINDOW, prefsNext,
        "The current key's next entry, in file order: a key as \"[name\" (no closing bracket), a value as "
        "\"name=value\" (an encoded one as stored: its name in Base64, its value behind eight check digits), a "
        "comment as its text; deleted keys are passed. After the last one the null string and error 8, as for a "
        "store not read. The walk starts over the current key after opening, System:prefsSetKey, System:prefsClear "
        "and the deletion of the key walked or one above it. The null string for an unknown handle."),
    NATIVE(60039, "System:prefsAddComment", "handle:INT32, text:STRING", "", ANY_WINDOW, prefsAddComment,
        "Adds a comment line under the current key (error 3 when there is none). A text that would read back as "
        "something else sets error 5 and adds nothing: one holding a line break, or, unless it starts with `;` "
        "(blanks before it skipped), one holding `=` or starting with `[` or `]` (`x=y`, `[k`); blanks before the "
        "text are kept by the store but dropped when its file is read again. Adding a comment does not by itself "
        "count as a change to write. An unknown handle does nothing."),
    NATIVE(60040, "System:prefsSave", "handle:INT32", "", ANY_WINDOW, prefsSave,
        "Writes the store to its file now when it was changed (error 7 when it is not written: its file could not be "
        "read or cannot be written; a store read from a text or an asset has no file and writes nothing); an "
        "unknown handle does nothing."),
    NATIVE(60041, "System:deletePrefs", "handle:INT32", "", ANY_WINDOW, prefsDelete,
        "Closes the store as System:prefsClose does (writing its file when it was changed) and frees the handle. A "
        "changed store that is not written (it has no file, its file could not be read or cannot be written) "
        "warns, naming the file, as its changes are lost. An unknown handle does nothing."),
    NATIVE(60044, "System:prefsOpenText", "handle:INT32, text:STRING", "", ANY_WINDOW, prefsOpenText,
        "Reads the store from the text, after closing what it held (saving unsaved changes); such a store is never "
        "saved. A text the store cannot read whole sets error 1 or 2 as System:prefsOpen says, and the store holds "
        "what came before the fault. An unknown handle does nothing."),
    NATIVE(60045, "System:prefsText", "handle:INT32", "STRING", ANY_WINDOW, prefsText,
        "The whole store as the text of its file, with LF line ends (the file has CR LF); the empty string for a "
        "store with nothing in it and for an unknown handle."),
    NATIVE(60046, "System:prefsClear", "handle:INT32", "", ANY_WINDOW, prefsClear,
        "Empties the store without saving it. A store changed before still counts as changed: its next save or "
        "close writes the emptied store (with what was set since) over its file. A store never read that it "
        "gives an empty tree has no file: its saves set error 7. An unknown handle does nothing."),
};

}

std::span<const NativeDeclaration> prefsNatives()
{
    // A view of the static table, valid for the program's life.
    return kPrefsNatives;
}

void registerPrefsNatives()
{
    // Stores left from an earlier registration are discarded unsaved before the natives are
    // registered again, so no handle from before reaches a store. lastHandle is not reset, so new
    // handles continue from where the old ones stopped.
    releasePrefsStores();
    registerNatives(prefsNatives());
}

void releasePrefsStores()
{
    // Each store is discarded first; clear() then frees the stores and the handles they held.
    for (auto& [handle, store] : stores())
        store->discard();
    stores().clear();
}
