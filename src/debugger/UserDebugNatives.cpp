// The userdebug natives and page.
#include "debugger/UserDebugNatives.h"

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "vm/VmInterface.h"
#include "vm/debug/VeskoDebugger.h"

#include <array>

namespace {

// Longest method name kept for the page callback.
constexpr size_t CALLBACK_NAME_LIMIT = 1023;
// Link arguments after the first handed to the callback, as an INT32 array.
constexpr int CALLBACK_ARGUMENTS = 50;
// The page numbers below this in size ask for nothing.
constexpr int CALLBACK_PAGE_FIRST = 1000;
constexpr uint32_t ERROR_COLOUR = 200;

UserDebugCallback& callback()
{
    static UserDebugCallback stored;
    return stored;
}

// Pops the colour and the text (a null string reads as empty) and prints the text as it is.
void printPopped(bool lineEnd)
{
    const char* text = popText();
    const auto colour = static_cast<uint32_t>(vmPopInt());
    if (!vmDebugger)
        return;
    vmDebugger->printFlags(colour, "%s", text);
    if (lineEnd)
        vmDebugger->printFlags(0, "%s", "\n");
}

void userDebugPrint()
{
    printPopped(false);
}

void userDebugPrintLine()
{
    printPopped(true);
}

void userDebugIgnoreInt()
{
    vmPopInt();
}

void emptyFunction() {}

void userDebugCommand()
{
    const char* text = popText();
    if (vmDebugger && *text)
        vmDebugger->command(text);
}

void userDebugSetCallback()
{
    const char* name = popText();
    const int32_t handle = vmPopInt();
    callback().handle = handle;
    callback().methodName.assign(name, std::min(std::char_traits<char>::length(name), CALLBACK_NAME_LIMIT));
}

constexpr NativeDeclaration USER_DEBUG_NATIVES[] = {
    DECLARED(120001, nullptr, "intColour:INT32, stringText:STRING", "", ANY_WINDOW, userDebugPrint,
        "With a debugger: printFlags(colour, text)."),
    DECLARED(120002, nullptr, "intColour:INT32, stringText:STRING", "", ANY_WINDOW, userDebugPrintLine,
        "As 120001, then with a debugger a line end \"\\n\" in colour 0."),
    DECLARED(120003, nullptr, "int:INT32", "", ANY_WINDOW, userDebugIgnoreInt,
        "Popped, no effect."),
    DECLARED(120004, nullptr, "", "", ANY_WINDOW, emptyFunction,
        "No effect."),
    DECLARED(120005, nullptr, "stringCommand:STRING", "", ANY_WINDOW, userDebugCommand,
        "With a debugger and a non-empty text: command(text)."),
    DECLARED(120006, nullptr, "intHandle:INT32, stringMethodName:STRING", "", ANY_WINDOW, userDebugSetCallback,
        "Stores handle and name as the page callback (a null string gives an empty name."),
};

}

const NativeFamily userDebugNativeFamily = { "userdebug", registerUserDebugNatives, nullptr };

void registerUserDebugNatives()
{
    registerNatives(USER_DEBUG_NATIVES);
    registerDebuggerPage("userdebug", nullptr, 0, userDebugPage);
}

const UserDebugCallback& userDebugCallback()
{
    return callback();
}

void userDebugPage(CDebugPageWriter* writer, int* args)
{
    const int n = args[0];
    if (n > -CALLBACK_PAGE_FIRST && n < CALLBACK_PAGE_FIRST)
        return;
    // Copies: the script method may set another callback while it runs.
    const int32_t handle = callback().handle;
    const std::string method = callback().methodName;
    if (handle == 0)
        return;
    const int depth = vmStackDepth();
    vmPushInt(n);
    vmPushArray(VESKO_INT32, args + 1, CALLBACK_ARGUMENTS);
    if (!vmStartCallback(static_cast<uint32_t>(handle), method.c_str())) {
        dropArguments(vmStackDepth() - depth);
        if (vmDebugger)
            vmDebugger->printFlags(ERROR_COLOUR, "Html callback function %d:%s can not be found\n", handle, method.c_str());
        return;
    }
    // The result is there only when the method has finished in its first slice; a thread that
    // yielded took its arguments and left nothing.
    if (vmStackDepth() <= depth)
        return;
    if (const char* html = vmPopString(nullptr))
        writer->printf("%s", html);
}
