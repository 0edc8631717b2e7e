// Prints every native the engine registers: its number, a tab and its script name ("-" when it
// has none), in ascending order of number. The families register as at the engine's start, without
// a debugger (so no page is registered).
#include <cstdio>
#include <cstring>

#include "engine/NativeArgs.h"
#include "shell/NativeFamilyTable.h"
#include "vm/NativeFamilies.h"
#include "vm/SyscallTable.h"

namespace {

constexpr const char* kUsage = "usage: list_natives [--help]\n"
                               "Prints every native the engine registers: number, a tab, its script name or '-'.\n";

}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!setNativeFamilies(engineNativeFamilies())) {
        std::fprintf(stderr, "list_natives: the engine's table of native families is not valid\n");
        return 1;
    }
    registerAllSyscalls();
    for (int number : registeredSyscallNumbers()) {
        const char* name = nativeName(number);
        std::printf("%d\t%s\n", number, name ? name : "-");
    }
    return 0;
}
