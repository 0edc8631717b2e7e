// The engine debugger's own pages: "home", which writes nothing, and "debugger", the command page
// (vesko://debugger(n)): n = -2 lists its commands as links, 1 to 5 runs one through the console
// and answers with a page that returns home.
#include "debugger/EngineDebugger.h"

#include "vm/ScriptError.h"

namespace {

struct PageCommand {
    const char* link;
    const char* consoleLine;
    const char* message;
};

const PageCommand PAGE_COMMANDS[] = {
    { "Show Asset loading", "show loads on", "Showing asset loads" },
    { "Hide Asset loading", "show loads off", "Hiding asset loads" },
    { "Toggle Performace Bar", "show performance", "Performance meter toggled" },
    { "Garbage Collect", "garbage", "Garbage collected" },
    { "Free Unused Assets", "assets free", "Unused assets removed" },
};
constexpr int PAGE_COMMAND_COUNT = int(sizeof PAGE_COMMANDS / sizeof PAGE_COMMANDS[0]);

void homePage(CDebugPageWriter*, int*) {}

void debuggerPage(CDebugPageWriter* writer, int* args)
{
    const int n = args[0];
    if (n == -1)
        return;
    if (n == -2) {
        writer->heading("Debugger Commands:");
        for (int i = 0; i < PAGE_COMMAND_COUNT; ++i)
            writer->writeLine("&nbsp&nbsp<a href='vesko://debugger(%d)'>%s</a>", i + 1, PAGE_COMMANDS[i].link);
        return;
    }
    const char* message = "Invalid debugger command";
    if (n >= 1 && n <= PAGE_COMMAND_COUNT) {
        if (vmDebugger)
            vmDebugger->command(PAGE_COMMANDS[n - 1].consoleLine);
        message = PAGE_COMMANDS[n - 1].message;
    }
    writer->title("Debugger Command Executed");
    writer->printf("<b>%s</b>", message);
    writer->printf("<META HTTP-EQUIV='Refresh' CONTENT='2;URL=vesko://home'>");
}

}

void CEngineDebugger::registerPages()
{
    CVeskoDebugger::registerPages();
    registerPage("home", nullptr, 1, homePage);
    registerPage("debugger", nullptr, 1, debuggerPage);
}
