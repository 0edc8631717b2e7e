// The usage and version texts of the engine executable.
#include "shell/CommandLineHelp.h"

#include <cstdio>
#include <cstring>

namespace {

// appName fills all three %s slots, so a title named demo is shown reading demo-*.pan.
void printUsage(const char* appName)
{
    std::printf("usage: %s [switches] [arguments]\n"
                "Runs the title %s from its archives %s-*.pan in the current folder; the arguments go to\n"
                "its boot method. Switches come before the arguments:\n",
        appName, appName, appName);
    // The switch list takes no format arguments, so it goes out unformatted with fputs.
    std::fputs("  -L            write the start-up steps to the log file c:\\logfile.txt\n"
               "  -m            allow more than one running title\n"
               "  -n            no sound\n"
               "  -w            the windowed display device (\"GDI\"), whatever [Video] Device says\n"
               "  -f            the full-screen display device (\"DirectDraw\"), whatever [Video] Device says\n"
               "  -d            debug mode: the script debugger\n"
               "  -b            debug mode with a break before the first class runs\n"
               "  -c Company    the company folder of the user data (_ stands for a blank)\n"
               "  -a            developer mode: classes and assets from loose files (Assets.def); the\n"
               "                first word that is not a switch names the class to start\n"
               "  -p Class      start Class as the title: its archives, settings and user folder\n"
               "  -i folder     where developer mode finds class files (else $GORVAXIMPORTPATH)\n"
               "  --help        this text\n"
               "  --version     the engine's version\n",
        stdout);
}

} // namespace

bool answerHelpOrVersion(int argc, char** argv, const char* appName)
{
    // The scan stops at the first word not starting with '-', or at an empty word. So "-n --help"
    // answers, but "boot --help" does not. The value after -c, -p or -i is not skipped, so "-c
    // Acme --help" stops at Acme and prints nothing.
    for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
        // Whole-word matches only. The first match wins, so "--version --help" prints only the
        // version.
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(appName);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("gorvax %s\n", GORVAX_VERSION);
            return true;
        }
    }
    return false;
}
