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
// The console colour flags of the "can not be found" message.
constexpr uint32_t ERROR_COLOUR = 200;

// The single stored callback, built on first use; userDebugSetCallback writes it, and
// userDebugCallback and the page read it.
UserDebugCallback& callback()
{
    static UserDebugCallback stored;
    return stored;
}

// Prints the text as it is (a null string reads as empty).
void printText(int32_t colour, const char* text, bool lineEnd)
{
    if (!vmDebugger)
        return;
    // The text is passed as the argument to "%s", so a % in script text is printed rather than
    // read as a format.
    vmDebugger->printFlags(static_cast<uint32_t>(colour), "%s", text);
    // The line end is a second print in colour 0, so it never takes the script's colour.
    if (lineEnd)
        vmDebugger->printFlags(0, "%s", "\n");
}

void userDebugPrint(int32_t colour, Text text)
{
    printText(colour, text.chars, false);
}

void userDebugPrintLine(int32_t colour, Text text)
{
    printText(colour, text.chars, true);
}

void userDebugIgnoreInt(int32_t) { }

void emptyFunction() { }

void userDebugCommand(Text text)
{
    // An empty command is not passed on; any other text goes exactly as the script gave it, as one
    // console line.
    if (vmDebugger && *text.chars)
        vmDebugger->command(text.chars);
}

void userDebugSetCallback(int32_t handle, Text name)
{
    // Stored with or without a debugger; handle 0 leaves the page with nothing to call.
    callback().handle = handle;
    // Keeps at most CALLBACK_NAME_LIMIT characters: a 1500-character name keeps its first 1023.
    callback().methodName.assign(name.chars, std::min(std::char_traits<char>::length(name.chars), CALLBACK_NAME_LIMIT));
}

// What the family's natives share, said once on its page.
constexpr char USER_DEBUG_FAMILY_NOTE[]
    = "The console keeps at most 1023 bytes of one text printed on it (natives 120001 and 120002 print the rest of "
      "a longer text nowhere); the HTML a user page's method returns is written whole.";

// The six natives, numbered 120001 to 120006, registered as one table by registerUserDebugNatives.
constexpr NativeDeclaration USER_DEBUG_NATIVES[] = {
    NATIVE(120001, nullptr, "intColour:INT32, stringText:STRING", "", ANY_WINDOW, userDebugPrint,
        "Prints the text as it is (a % in it is printed; the null string prints nothing) in the debugger's console, "
        "with the colour as the console's output flags; nothing without a debugger."),
    NATIVE(120002, nullptr, "intColour:INT32, stringText:STRING", "", ANY_WINDOW, userDebugPrintLine,
        "As native 120001, then a line end (in colour 0); nothing without a debugger."),
    NATIVE(120003, nullptr, "int:INT32", "", ANY_WINDOW, userDebugIgnoreInt, "Takes the number and does nothing."),
    NATIVE(120004, nullptr, "", "", ANY_WINDOW, emptyFunction, "Does nothing."),
    NATIVE(120005, nullptr, "stringCommand:STRING", "", ANY_WINDOW, userDebugCommand,
        "Runs the text as a debugger console command, as typed at the console; nothing without a debugger or for "
        "an empty text."),
    NATIVE(120006, nullptr, "intHandle:INT32, stringMethodName:STRING", "", ANY_WINDOW, userDebugSetCallback,
        "Sets the writer of the debugger's user pages, also without a debugger: a link vesko://userdebug(n, a1, "
        "..., a50) with n of 1000 or more, or -1000 or less, starts the method (a name with its signature, such "
        "as \"page(II[)C[\") on the object, or on the class for a static method, with n and a new INT32 array "
        "of a1 to a50 (0 for those the link leaves out), and writes the string it returns into the page as it is "
        "(nothing when the method does not finish in its first slice; a method that returns another type is the "
        "script error \"Popped wrong type ..., expected CHAR[]\"); a smaller n in size gives an empty page and "
        "starts nothing. A method the target lacks prints \"Html callback function %d:%s can not be found\" in "
        "colour 200; a handle that names nothing is reported as an error (\"callback scope not a object or "
        "class\") and prints the same. Handle 0 sets none; a null name reads as empty, one past 1023 characters "
        "is cut. See [the script classes](../script-classes.md)."),
};

}

const NativeFamily userDebugNativeFamily = { "userdebug", registerUserDebugNatives, nullptr };

void registerUserDebugNatives()
{
    registerNatives(USER_DEBUG_NATIVES);
    // The shared note is filed under family 12.
    registerFamilyNote(12, USER_DEBUG_FAMILY_NOTE);
    registerDebuggerPage("userdebug", nullptr, 0, userDebugPage);
}

const UserDebugCallback& userDebugCallback()
{
    return callback();
}

void userDebugPage(CDebugPageWriter* writer, int* args)
{
    const int n = args[0];
    // Page numbers from -999 to 999 write nothing and call nothing: n = 999 gives an empty page,
    // while n = 1000 or n = -1000 calls the method.
    if (n > -CALLBACK_PAGE_FIRST && n < CALLBACK_PAGE_FIRST)
        return;
    // Copies: the script method may set another callback while it runs.
    const int32_t handle = callback().handle;
    const std::string method = callback().methodName;
    if (handle == 0)
        return;
    // The depth before the pushes: a failed start drops whatever lies above it, and a finished
    // method leaves its result above it.
    const int depth = vmStackDepth();
    vmPushInt(n);
    // The 50 numbers after n (args[1] to args[50]) go as one INT32 array, so args must hold at
    // least 51 entries.
    vmPushArray(VESKO_INT32, args + 1, CALLBACK_ARGUMENTS);
    if (!vmStartCallback(static_cast<uint32_t>(handle), method.c_str())) {
        // Clears whatever the failed start left of the two arguments, so the script stack is as it
        // was before.
        dropArguments(vmStackDepth() - depth);
        if (vmDebugger)
            vmDebugger->printFlags(ERROR_COLOUR, "Html callback function %d:%s can not be found\n", handle, method.c_str());
        return;
    }
    // The result is there only when the method has finished in its first slice; a thread that
    // yielded took its arguments and left nothing.
    if (vmStackDepth() <= depth)
        return;
    // A null string writes nothing; any other HTML goes through "%s", so a % in it stays literal.
    if (const char* html = vmPopString(nullptr))
        writer->printf("%s", html);
}
