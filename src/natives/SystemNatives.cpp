// The System natives and the family's registrar. None needs the main window. Script texts shown
// in boxes or reported go through "%s": a "%" in them is shown, never interpreted.
#include "engine/NativeDeclarations.h"
#include "natives/SystemNatives.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/EngineState.h"
#include "foundation/ChildProcesses.h"
#include "foundation/Logger.h"
#include "foundation/PeluPrefs.h"
#include "foundation/RegistryKey.h"
#include "foundation/SystemServices.h"
#include "host/CharacterInput.h"
#include "host/LanguageBase.h"
#include "natives/PrefsNatives.h"
#include "natives/SystemNativeParts.h"
#include "vm/GarbageCollector.h"

namespace {

// File names of System:getPref and System:setPref, with the terminator; longer ones are refused.
constexpr size_t kPrefFileNameSize = 260;
// Put before a plain preference file name, so "score.ini" becomes "$game\score.ini"; it is 6
// characters long, which the length check in prefFileName counts.
constexpr char kGameRootPrefix[] = "$game\\";

// The script's shutdown callback: a method name (empty: none) and a target (0: none). An object
// target is locked while it is stored.
std::string shutdownMethod;
// A class target for a static method is stored here too, but only a handle for which vmIsObject
// holds is locked and unlocked.
uint32_t shutdownTarget = 0;

// Unlocks an object target before dropping it, so the object that systemSetShutdownCallback kept
// alive can be collected again. A class target was never locked and is only forgotten.
void releaseShutdownTarget()
{
    if (vmIsObject(shutdownTarget))
        vmLockObject(shutdownTarget, 0);
    shutdownTarget = 0;
    shutdownMethod.clear();
}

// Only -1 acts at once; every other value, -2 among them, is stored in vmGcInterval for the
// collector to interpret.
void systemCollectGarbage(int32_t interval)
{
    if (interval == -1)
        vmCollectGarbage();
    else
        vmGcInterval = interval;
}

int32_t systemGetInfo(int32_t what)
{
    // Selectors 1 and 2 echo back unchanged; the rest ask the host, and unknown selectors give 0.
    switch (what) {
    case 1:
    case 2:
        return what;
    case 3:
        // std::min against INT32_MAX caps the byte count before narrowing, so a large memory gives
        // 2147483647 instead of a wrapped negative number.
        return int32_t(std::min<long long>(getFreeMemoryMB() * MEMORY_UNIT_BYTES, INT32_MAX));
    case 4:
        return getCpuClass();
    case 5:
        return getCpuMHz();
    default:
        return 0;
    }
}

// Both string arguments are taken but never read; the result is always a new empty string.
PushText systemEmptyString(Unused, Unused)
{
    return PushText { "" };
}

void systemMessageBox(Text caption, Text text)
{
    // The script text goes in as the argument of "%s", never as the format, so "100%" is shown as
    // it is.
    getLogger()->messageBox(caption.chars, "%s", text.chars);
}

// The box of each buttons argument, and the number each answer gives the script.
int boxOfButtons(int32_t buttons)
{
    // Maps the script's button set to a box kind; 1, 7 and every other unlisted value fall to the
    // plain OK box.
    switch (buttons) {
    case 2:
        return BOX_OK_CANCEL;
    case 3:
        return BOX_RETRY_CANCEL;
    case 4:
        return BOX_YES_NO;
    case 5:
        return BOX_ABORT_RETRY_IGNORE;
    case 6:
        return BOX_YES_NO_CANCEL;
    default:
        return BOX_OK;
    }
}

int32_t numberOfAnswer(int answer)
{
    // Any answer not listed, OK among them, gives 5, which is why the OK box always answers 5.
    switch (answer) {
    case ANSWER_ABORT:
        return 1;
    case ANSWER_CANCEL:
        return 2;
    case ANSWER_IGNORE:
        return 3;
    case ANSWER_NO:
        return 4;
    case ANSWER_RETRY:
        return 6;
    case ANSWER_YES:
        return 7;
    default:
        return 5;
    }
}

int32_t systemAsk(Text caption, Text text, int32_t buttons)
{
    // The box kind is chosen from the script's number, and the host's answer is translated back to
    // the script's numbering.
    return numberOfAnswer(getLogger()->askBox(boxOfButtons(buttons), caption.chars, "%s", text.chars));
}

int32_t systemDialog(Text title, Text text, Text first, Text second)
{
    // The dialog's result is passed on unchanged: 1 for the first button, 2 for the second.
    return getLogger()->dialogBox(title.chars, text.chars, first.chars, second.chars);
}

void systemFatalError(Text text)
{
    // Passed through "%s" like the message box, so the text is never read as a format.
    scriptError("%s", text.chars);
}

void systemWarning(Text text)
{
    scriptWarning("%s", text.chars);
}

std::string systemGetEnv(Text name)
{
    // The name is converted to UTF-8 because the environment holds host text, and the value is
    // converted back to engine text; an unset variable gives the empty string.
    const char* value = std::getenv(utf8OfWindows1252(name.chars).c_str());
    return value ? engineTextOfHost(value) : std::string();
}

// Opens the registry key of root 1 (the current user) or 2 (the local machine) below "Software\";
// false for any other root or a key that cannot be opened.
bool openRegistryRoot(PRegistryKey& key, int32_t root, const char* path)
{
    // Root 1 is the current user.
    if (root == 1)
        return key.openCurrentUser(path);
    // Root 2 is the local machine.
    if (root == 2)
        return key.openLocalMachine(path);
    // Any other root fails here, so the caller gives its default or writes nothing.
    return false;
}

std::string systemGetRegistry(int32_t root, Text path, Text name, Text defaultValue)
{
    // The key lives only for this call.
    PRegistryKey key;
    // For a bad root or a key that cannot be opened, the script's default comes back as a new
    // string.
    if (!openRegistryRoot(key, root, path.chars))
        return defaultValue.chars;
    return key.getString(nullptr, name.chars, defaultValue.chars);
}

void systemSetRegistry(int32_t root, Text path, Text name, Text value)
{
    PRegistryKey key;
    // When the key cannot be opened, the write is silently skipped.
    if (openRegistryRoot(key, root, path.chars))
        key.setString(nullptr, name.chars, value.chars);
}

// The preference file a script names: a plain name lies under the game root; a name starting with
// ".", "$", "\" or "/", or with a drive letter, is used as it is. False when the name (with the
// prefix) does not fit a path.
bool prefFileName(const char* name, std::string& file)
{
    // name[1] is read only when name[0] is not the terminator, so a one-character name reads at
    // most its terminator. For example, "C:x.ini" and "$user\a.ini" are used as given, while
    // "a.ini" is prefixed.
    const bool asGiven = name[0] && (std::strchr(".$\\/", name[0]) || name[1] == ':');
    file = asGiven ? std::string(name) : kGameRootPrefix + std::string(name);
    // Both the name and the prefixed result must stay below 260 characters. A plain name of 254
    // characters becomes 260 with the prefix and is refused.
    return std::strlen(name) < kPrefFileNameSize && file.size() < kPrefFileNameSize;
}

// The file name of System:getPref and System:setPref's file argument: the array's characters up
// to the 0 inside it (none: reported, the empty name; the null handle: the engine's settings).
const char* prefFileArgument(ArrayHandle file)
{
    // The "" fallback applies when the array holds no terminating 0; the empty name it yields then
    // goes through prefFileName like any other.
    return vmArrayText(file.handle, "");
}

std::string systemGetPref(ArrayHandle file, Text section, Text name, Text defaultValue, int32_t encoded)
{
    // A null array handle selects the engine's own settings rather than a file.
    if (file.handle == 0) {
        CEngineState* engine = getEngineState();
        // Without an engine state there are no settings to read, and the default is given.
        if (!engine)
            return defaultValue.chars;
        // The encoded flag is set only for this read and cleared after it, so other readers of the
        // settings see plain values.
        engine->config.setEncoded(encoded != 0);
        std::string value = engine->config.getString(section.chars, name.chars, defaultValue.chars);
        engine->config.setEncoded(false);
        return value;
    }
    std::string fileName;
    if (!prefFileName(prefFileArgument(file), fileName))
        return defaultValue.chars;
    // A fresh store is opened for each call, so nothing stays cached between calls.
    CPeluPrefs store;
    store.open(fileName.c_str());
    store.setEncoded(encoded != 0);
    // Missing values, and anything the store cannot give, fall back to the script's default.
    return store.getStringValue(section.chars, name.chars, defaultValue.chars);
}

void systemSetPref(ArrayHandle file, Text section, Text name, Text value, int32_t encoded)
{
    if (file.handle == 0) {
        if (CEngineState* engine = getEngineState()) {
            // Mirrors systemGetPref: the flag is on only around this one write.
            engine->config.setEncoded(encoded != 0);
            // Written at once, as a named file is: a title killed afterwards keeps it.
            if (engine->config.setString(section.chars, name.chars, value.chars))
                engine->config.saveWrites();
            // Cleared even when setString refused the value, so the settings are never left in
            // encoded mode.
            engine->config.setEncoded(false);
        }
        return;
    }
    std::string fileName;
    if (!prefFileName(prefFileArgument(file), fileName))
        return;
    // As in systemGetPref, each write opens its own store; any further failure is left to
    // setStringValue, and this native reports nothing.
    CPeluPrefs store;
    store.open(fileName.c_str());
    store.setEncoded(encoded != 0);
    store.setStringValue(section.chars, name.chars, value.chars);
}

int32_t systemLanguageBase(int32_t fallback)
{
    // The fallback is handed on unchanged; languageStringBase chooses between it and the
    // language's base.
    return languageStringBase(fallback);
}

void systemSetShutdownCallback(ObjectHandle target, Text method)
{
    // The previous target is unlocked before it is replaced, so only one target is ever held
    // locked at a time.
    releaseShutdownTarget();
    shutdownMethod = method.chars;
    shutdownTarget = target.handle;
    // Only a real object is locked, which keeps it alive until callShutdownCallback unlocks it.
    if (vmIsObject(target.handle))
        vmLockObject(target.handle, 1);
}

// Registered by registerSystemNatives through systemNatives, after the frame clock's table.
constexpr NativeDeclaration kSystemNatives[] = {
    NATIVE(60003, "System:collectGarbage", "interval:INT32", "", ANY_WINDOW, systemCollectGarbage,
        "-1 collects garbage now; n >= 1 collects each time more than n frames have passed since the last "
        "collection, -2 before every method call; any other value stops collecting on its own."),
    NATIVE(60004, "System:getInfo", "what:INT32", "INT32", ANY_WINDOW, systemGetInfo,
        "1 and 2 give themselves; 3 the machine's total physical memory cut down to a whole multiple of 1046512 "
        "bytes (at most 2147483647); 4 the processor class from the base family of the processor's signature (the "
        "extended family is not read): 1 for 4 (a 486), 2 for 5 (a Pentium), 3 for 6 (the Pentium Pro family, Intel's "
        "Core processors among them), 0 for any other, 15 too (the Pentium 4, AMD's processors since the K8); 5 the "
        "processor's clock in MHz; 0 for any other selector."),
    NATIVE(60005, nullptr, "a:STRING, b:STRING", "STRING", ANY_WINDOW, systemEmptyString,
        "Drops both arguments unread and gives a new empty string."),
    NATIVE(60008, "System:messageBox", "caption:STRING, text:STRING", "", ANY_WINDOW, systemMessageBox,
        "Shows the text (at most 1023 characters; a % in it is shown as it is) in an OK box with the caption as its "
        "title, and waits until OK, Enter or Esc closes it; without a display it is answered at once. The box asks "
        "for the warning icon, which SDL's box on X11 does not draw: there it shows no icon."),
    NATIVE(60009, "System:dialog", "title:STRING, text:STRING, firstButton:STRING, secondButton:STRING", "INT32",
        ANY_WINDOW, systemDialog,
        "Shows the text (at most 1023 characters) in a box titled title with two buttons labelled firstButton and "
        "secondButton, and waits: 1 for the first button (also Enter, and without a display), 2 for the second "
        "(also Esc)."),
    NATIVE(60010, "System:fatalError", "text:STRING", "", ANY_WINDOW, systemFatalError,
        "Reports the text (at most 1023 characters; a % in it is no format) as a script error."),
    NATIVE(60011, "System:warning", "text:STRING", "", ANY_WINDOW, systemWarning,
        "Warns with the text (at most 1023 characters; a % in it is no format)."),
    NATIVE(60013, "System:getEnv", "name:STRING", "STRING", ANY_WINDOW, systemGetEnv,
        "A new string of the environment variable's value (the name goes out as UTF-8; the value comes back as "
        "Windows-1252 when every character has a byte there, else as its bytes); the empty string when it is not "
        "set."),
    NATIVE(60016, "System:ask", "caption:STRING, text:STRING, buttons:INT32", "INT32", ANY_WINDOW, systemAsk,
        "Asks in a box with the buttons of the set (2 OK/Cancel, 3 Retry/Cancel, 4 Yes/No, 5 Abort/Retry/Ignore, "
        "6 Yes/No/Cancel, any other OK) and gives the answer: 1 abort, 2 cancel, 3 ignore, 4 no, 5 OK, 6 retry, "
        "7 yes. Enter answers with the set's first button; Esc answers cancel where the set has Cancel and OK in "
        "the OK box, and does nothing in the Yes/No and Abort/Retry/Ignore boxes (a button must be chosen). "
        "Without a display the set's first button answers at once. The text is shown as it is, at most 1023 "
        "characters. The box asks for SDL's information icon (SDL has no question icon), which its box on X11 "
        "does not draw: there it shows no icon."),
    NATIVE(60017, "System:setPref", "file:STRING, section:STRING, name:STRING, value:STRING, encoded:INT32", "",
        ANY_WINDOW, systemSetPref,
        "Writes the value as name under the key path section of a preference file, encoded when encoded is not 0, "
        "and rewrites the file at once. A plain file name lies in the title's folder (`$game\\`), beside its "
        "archives; one starting with `.`, `$`, `\\` or `/`, or with a drive letter, is used as it is, so a title "
        "keeps a file in the user's own folder (the one that holds the user's settings file of the title, made at "
        "start) by naming it `$user\\` and the file name (`$user\\score.ini`). The null string as file writes to "
        "the engine's own settings instead: the user's settings file of the title (`$user\\` and the title's name "
        "with `.ini`), rewritten at once too. Nothing is written, and nothing says so, for a file name of 260 "
        "characters or more (with the folder), the empty name (the title's folder itself), a missing folder, a file that exists but that the store cannot read "
        "whole (see System:prefsOpen; in the engine's own settings the value then lasts until the title ends), or a "
        "section, name or value that System:prefsCreateKey or System:prefsSet refuses. A symbolic link in the "
        "file's place is followed when it is the user's own; another user's (in a folder that others may write) is "
        "neither read nor written through, and the file replaces it."),
    NATIVE(60018, "System:getPref", "file:STRING, section:STRING, name:STRING, default:STRING, encoded:INT32",
        "STRING", ANY_WINDOW, systemGetPref,
        "The value of name under the key path section of a preference file (named as for System:setPref), decoded "
        "when encoded is not 0; the default when the file, the key or the value is missing, an encoded value fails "
        "its check, or the file name is 260 characters or more. Of a file that the store cannot read whole, the "
        "values before its fault are read. The null string as file reads the engine's own settings: the user's "
        "settings file of the title, then the settings in the title's archive; a value in the user's file that "
        "equals the default counts as missing there."),
    NATIVE(60025, "System:languageBase", "fallback:INT32", "INT32", ANY_WINDOW, systemLanguageBase,
        "The base of the string ids for the user's language (from LC_ALL, LC_MESSAGES or LANG): English 100000, "
        "French 200000, German 300000, Spanish of Spain 400000, other Spanish 500000, Italian 600000, Dutch "
        "700000, Japanese 800000, Korean 900000, Swedish 1000000, Norwegian 1100000, Finnish 1200000, Danish "
        "1300000; for any other language, or none set, the fallback (100000 when the fallback is 0)."),
    NATIVE(60026, "System:getRegistry", "root:INT32, keyPath:STRING, valueName:STRING, default:STRING", "STRING",
        ANY_WINDOW, systemGetRegistry,
        "The text value of that name under `Software\\`keyPath of root 1 (the current user) or 2 (the local machine), "
        "in the engine's own registry files (`$XDG_CONFIG_HOME/gorvax/`); the default for any other root, a missing key or "
        "value, a number value, or a text of 4096 bytes or more. A missing key of root 1 or 2 is created, empty."),
    NATIVE(60027, "System:setRegistry", "root:INT32, keyPath:STRING, valueName:STRING, value:STRING", "", ANY_WINDOW,
        systemSetRegistry,
        "Writes a text value of that name under `Software\\`keyPath of root 1 (the current user) or 2 (the local "
        "machine), in the engine's own registry files (`$XDG_CONFIG_HOME/gorvax/`), creating the key; any other root or a "
        "key that cannot be opened writes nothing."),
    NATIVE(60028, "System:setShutdownCallback", "target:OBJECT, method:STRING", "", ANY_WINDOW,
        systemSetShutdownCallback,
        "Starts the method (a name with its signature, such as \"onExit()V\") on the target object, or on a "
        "class for a static method, once at shutdown: after unboot()V, once the window, the sound, the network "
        "and the databases are closed. Replaces any callback set before; the target object is kept alive "
        "meanwhile; an empty method or the null target sets none. See [the script classes](../script-classes.md)."),
};

// The callback is started before the preference stores are freed and before finished programs are
// reaped, so it still finds them. The clipboard's hold on SDL's video subsystem is given back
// last.
void cleanUpSystemNatives()
{
    callShutdownCallback();
    releasePrefsStores();
    reapChildren();
    releaseClipboard();
}

}

std::span<const NativeDeclaration> systemNatives()
{
    return kSystemNatives;
}

// Registers the frame clock, System, run and clipboard tables in that order, then the preference
// store natives.
void registerSystemNatives()
{
    registerNatives(frameTimeNatives());
    registerNatives(systemNatives());
    registerNatives(runNatives());
    registerNatives(clipboardNatives());
    // Gives back any clipboard hold that is still open, so that each registration starts without
    // one.
    releaseClipboard();
    registerPrefsNatives();
    // The callback state is cleared without unlocking, so a registration begins with no callback
    // set.
    shutdownMethod.clear();
    shutdownTarget = 0;
}

// The method and target are copied and cleared before the callback starts. A second call therefore
// does nothing, and a setShutdownCallback made from inside the callback cannot unlock the target
// that is running.
void callShutdownCallback()
{
    if (shutdownMethod.empty() || shutdownTarget == 0)
        return;
    const std::string method = shutdownMethod;
    const uint32_t target = shutdownTarget;
    shutdownMethod.clear();
    shutdownTarget = 0;
    vmStartCallback(target, method.c_str());
    // Unlocked only after vmStartCallback, so the object stays alive while its method is started.
    if (vmIsObject(target))
        vmLockObject(target, 0);
}

// The family's name, its registrar and cleanUpSystemNatives as its clean-up at shutdown.
const NativeFamily systemNativeFamily = { "System", registerSystemNatives, cleanUpSystemNatives };
