// The process-wide state of the start-up: the program's paths and names and the switches of the
// command line, read by the window system and the natives as well as by the start-up itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kShellPathSize = 260;
constexpr int kAppNameSize = 256;
constexpr int kArgumentSize = 1024;

struct StartUpState {
    char exePath[kShellPathSize] = "";          // the executable as started; a named first class replaces it
    char appName[kAppNameSize] = "";            // the executable's name without folder and extension
    char programDirectory[kShellPathSize] = ""; // folder of exePath, with its trailing "\"
    char gameDirectory[kShellPathSize] = "";    // folder of the executable, always the real one
    char windowsDirectory[kShellPathSize] = ""; // the "system" root
    char companyName[kShellPathSize] = "Pelorin";
    char argumentString[kArgumentSize] = "";    // boot arguments, blanks as the byte 0xFF
    const char* firstClassName = nullptr;       // null: the class named like the application
    uint32_t boundArchiveOffset = 0;            // 0: no archive bound to the executable
    char boundArchivePath[kShellPathSize] = ""; // the real executable file, engine form
    bool normalMode = true;                     // false after -a (developer mode)
    bool soundEnabled = true;
    bool breakAtStart = false;
    bool debugMode = false;
    bool multipleInstances = false;
    bool forceDirectDraw = false;
    bool forceGdi = false;
    // What this start made for the title, so that a start that finds no title can take it back:
    // the company key of the registry (empty when it existed) and the user folders that did not
    // exist, outermost first.
    std::string createdCompanyKey;
    std::vector<std::string> createdUserFolders;
};

extern StartUpState shellState;

// Back to the state of a process that has not started yet (tests run several starts).
void resetStartUpState();
