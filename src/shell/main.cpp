// The engine executable. A title runs it under its own name (a symbolic link to gorvax), since the
// application name is the executable's file name.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const usageText =
    "usage: %s [switches] [class] [arguments]\n"
    "\n"
    "Runs the title named like the executable, or the class given on the command line.\n"
    "\n"
    "  -?, -h, -H   show this text\n"
    "  -L           write start-up lines to the log file\n"
    "  -a           developer mode: classes and assets from loose files\n"
    "  -b           break in the debugger at start (implies -d)\n"
    "  -c NAME      company name (\"_\" stands for a blank)\n"
    "  -d           debug mode\n"
    "  -f           full-screen display\n"
    "  -i PATH      import path for class files\n"
    "  -m           allow more than one running instance\n"
    "  -n           no sound\n"
    "  -p           the next word names the first class\n"
    "  -w           windowed display\n";

std::string baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}

int main(int, char** argv)
{
    std::printf(usageText, baseName(argv[0]).c_str());
    return 0;
}
