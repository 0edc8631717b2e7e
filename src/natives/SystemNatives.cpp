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
constexpr char kGameRootPrefix[] = "$game\\";

// The script's shutdown callback: a method name (empty: none) and a target (0: none). An object
// target is locked while it is stored.
std::string shutdownMethod;
uint32_t shutdownTarget = 0;

void releaseShutdownTarget()
{
    if (vmIsObject(shutdownTarget))
        vmLockObject(shutdownTarget, 0);
    shutdownTarget = 0;
    shutdownMethod.clear();
}

void systemCollectGarbage()
{
    const auto [interval] = popInts<1>();
    if (interval == -1)
        vmCollectGarbage();
    else
        vmGcInterval = interval;
}

void systemGetInfo()
{
    const auto [what] = popInts<1>();
    switch (what) {
    case 1:
    case 2:
        vmPushInt(what);
        return;
    case 3:
        vmPushInt(int32_t(std::min<long long>(getFreeMemoryMB() * MEMORY_UNIT_BYTES, INT32_MAX)));
        return;
    case 4:
        vmPushInt(getCpuClass());
        return;
    case 5:
        vmPushInt(getCpuMHz());
        return;
    default:
        vmPushInt(0);
        return;
    }
}

void systemEmptyString()
{
    dropArguments(2);
    vmPushString("");
}

void systemMessageBox()
{
    const std::string text(popText());
    const std::string caption(popText());
    getLogger()->messageBox(caption.c_str(), "%s", text.c_str());
}

// The box of each buttons argument, and the number each answer gives the script.
int boxOfButtons(int32_t buttons)
{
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

void systemAsk()
{
    const auto [buttons] = popInts<1>();
    const std::string text(popText());
    const std::string caption(popText());
    vmPushInt(numberOfAnswer(getLogger()->askBox(boxOfButtons(buttons), caption.c_str(), "%s", text.c_str())));
}

void systemDialog()
{
    const std::string second(popText());
    const std::string first(popText());
    const std::string text(popText());
    const std::string title(popText());
    vmPushInt(getLogger()->dialogBox(title.c_str(), text.c_str(), first.c_str(), second.c_str()));
}

void systemFatalError()
{
    const std::string text(popText());
    scriptError("%s", text.c_str());
}

void systemWarning()
{
    const std::string text(popText());
    scriptWarning("%s", text.c_str());
}

void systemGetEnv()
{
    const std::string name = utf8OfWindows1252(popText());
    const char* value = std::getenv(name.c_str());
    vmPushString(value ? engineTextOfHost(value).c_str() : "");
}

// Opens the registry key of root 1 (the current user) or 2 (the local machine) below "Software\";
// false for any other root or a key that cannot be opened.
bool openRegistryRoot(PRegistryKey& key, int32_t root, const char* path)
{
    if (root == 1)
        return key.openCurrentUser(path);
    if (root == 2)
        return key.openLocalMachine(path);
    return false;
}

void systemGetRegistry()
{
    const std::string defaultValue(popText());
    const std::string name(popText());
    const std::string path(popText());
    const auto [root] = popInts<1>();
    PRegistryKey key;
    if (!openRegistryRoot(key, root, path.c_str())) {
        vmPushString(defaultValue.c_str());
        return;
    }
    vmPushString(key.getString(nullptr, name.c_str(), defaultValue.c_str()));
}

void systemSetRegistry()
{
    const std::string value(popText());
    const std::string name(popText());
    const std::string path(popText());
    const auto [root] = popInts<1>();
    PRegistryKey key;
    if (openRegistryRoot(key, root, path.c_str()))
        key.setString(nullptr, name.c_str(), value.c_str());
}

// The preference file a script names: a plain name lies under the game root; a name starting with
// ".", "$", "\" or "/", or with a drive letter, is used as it is. False when the name (with the
// prefix) does not fit a path.
bool prefFileName(const char* name, std::string& file)
{
    const bool asGiven = std::strchr(".$\\/", name[0]) || (name[0] && name[1] == ':');
    file = asGiven && name[0] ? std::string(name) : kGameRootPrefix + std::string(name);
    return std::strlen(name) < kPrefFileNameSize && file.size() < kPrefFileNameSize;
}

// The popped arguments of System:getPref and System:setPref.
struct PrefArguments {
    uint32_t file;
    std::string section;
    std::string name;
    std::string text; // the default or the value
    bool encoded;
};

PrefArguments popPrefArguments()
{
    PrefArguments arguments;
    arguments.encoded = vmPopInt() != 0;
    arguments.text = popText();
    arguments.name = popText();
    arguments.section = popText();
    arguments.file = vmPopRaw().payload;
    return arguments;
}

void systemGetPref()
{
    const PrefArguments arguments = popPrefArguments();
    const char* section = arguments.section.c_str();
    const char* name = arguments.name.c_str();
    const char* defaultValue = arguments.text.c_str();
    if (arguments.file == 0) {
        CEngineState* engine = getEngineState();
        if (!engine) {
            vmPushString(defaultValue);
            return;
        }
        engine->config.setEncoded(arguments.encoded);
        vmPushString(engine->config.getString(section, name, defaultValue));
        engine->config.setEncoded(false);
        return;
    }
    std::string file;
    if (!prefFileName(static_cast<const char*>(vmArrayDataOr(arguments.file, const_cast<char*>(""))), file)) {
        vmPushString(defaultValue);
        return;
    }
    CPeluPrefs store;
    store.open(file.c_str());
    store.setEncoded(arguments.encoded);
    vmPushString(store.getStringValue(section, name, defaultValue));
}

void systemSetPref()
{
    const PrefArguments arguments = popPrefArguments();
    const char* section = arguments.section.c_str();
    const char* name = arguments.name.c_str();
    const char* value = arguments.text.c_str();
    if (arguments.file == 0) {
        if (CEngineState* engine = getEngineState()) {
            engine->config.setEncoded(arguments.encoded);
            engine->config.setString(section, name, value);
            engine->config.setEncoded(false);
        }
        return;
    }
    std::string file;
    if (!prefFileName(static_cast<const char*>(vmArrayDataOr(arguments.file, const_cast<char*>(""))), file))
        return;
    CPeluPrefs store;
    store.open(file.c_str());
    store.setEncoded(arguments.encoded);
    store.setStringValue(section, name, value);
}

void systemLanguageBase()
{
    const auto [fallback] = popInts<1>();
    vmPushInt(languageStringBase(fallback));
}

void systemSetShutdownCallback()
{
    const std::string method(popText());
    const uint32_t target = vmPopRaw().payload;
    releaseShutdownTarget();
    shutdownMethod = method;
    shutdownTarget = target;
    if (vmIsObject(target))
        vmLockObject(target, 1);
}

constexpr NativeDeclaration kSystemNatives[] = {
    DECLARED(60003, "System:collectGarbage", "n:INT32", "", ANY_WINDOW, systemCollectGarbage,
        "N = -1: collect garbage now (vmCollectGarbage)."),
    DECLARED(60004, "System:getInfo", "what:INT32", "INT32", ANY_WINDOW, systemGetInfo,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60005, nullptr, "a:STRING, b:STRING", "STRING", ANY_WINDOW, systemEmptyString,
        "Pops both strings and pushes a new empty string."),
    DECLARED(60008, "System:messageBox", "caption:STRING, text:STRING", "", ANY_WINDOW, systemMessageBox,
        "PLogger::messageBox: an OK box with the warning icon, the text shown unchanged."),
    DECLARED(60009, "System:dialog", "title:STRING, text1:STRING, text2:STRING, text3:STRING", "INT32", ANY_WINDOW, systemDialog,
        "PLogger::dialogBox with the four texts: 1 or 2 for the button pressed, 0 when the application has no dialog resource."),
    DECLARED(60010, "System:fatalError", "text:STRING", "", ANY_WINDOW, systemFatalError,
        "Reports the text unchanged through scriptError (fatal)."),
    DECLARED(60011, "System:warning", "text:STRING", "", ANY_WINDOW, systemWarning,
        "Reports the text unchanged through scriptWarning (seen only with the debugger)."),
    DECLARED(60013, "System:getEnv", "name:STRING", "STRING", ANY_WINDOW, systemGetEnv,
        "A new string holding the environment variable's value, the empty string when it is not set."),
    DECLARED(60016, "System:ask", "caption:STRING, text:STRING, buttons:INT32", "INT32", ANY_WINDOW, systemAsk,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60017, "System:setPref", "file:STRING, section:STRING, name:STRING, value:INT32, encoded:INT32", "", ANY_WINDOW, systemSetPref,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60018, "System:getPref", "file:STRING, section:STRING, name:STRING, default:INT32, encoded:INT32", "STRING", ANY_WINDOW, systemGetPref,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60025, "System:languageBase", "fallback:STRING", "INT32", ANY_WINDOW, systemLanguageBase,
        "LanguageStringBase(fallback): the base of the string ids for the user's language."),
    DECLARED(60026, "System:getRegistry", "root:STRING, keyPath:STRING, valueName:STRING, default:INT32", "STRING", ANY_WINDOW, systemGetRegistry,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60027, "System:setRegistry", "root:STRING, keyPath:STRING, valueName:STRING, value:INT32", "", ANY_WINDOW, systemSetRegistry,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(60028, "System:setShutdownCallback", "target:OBJECT, method:STRING", "", ANY_WINDOW, systemSetShutdownCallback,
        "Not yet described: this family still has hand-written handlers."),
};

void cleanUpSystemNatives()
{
    callShutdownCallback();
    releasePrefsStores();
    reapChildren();
}

}

void registerSystemNatives()
{
    registerNatives(frameTimeNatives());
    registerNatives(kSystemNatives);
    registerNatives(runNatives());
    registerNatives(clipboardNatives());
    registerPrefsNatives();
    shutdownMethod.clear();
    shutdownTarget = 0;
}

void callShutdownCallback()
{
    if (shutdownMethod.empty() || shutdownTarget == 0)
        return;
    const std::string method = shutdownMethod;
    const uint32_t target = shutdownTarget;
    shutdownMethod.clear();
    shutdownTarget = 0;
    vmStartCallback(target, method.c_str());
    if (vmIsObject(target))
        vmLockObject(target, 0);
}

const NativeFamily systemNativeFamily = { "System", registerSystemNatives, cleanUpSystemNatives };
