// The engine's start: the process-wide state of the shell, the command line and the start-up
// sequence that runs from the process start to the message loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CApplication;

constexpr int kShellPathSize = 260;
constexpr int kAppNameSize = 256;
constexpr int kArgumentSize = 1024;

struct StartUpState {
    char exePath[kShellPathSize] = "";       // the executable as started; a named first class replaces it
    char appName[kAppNameSize] = "";          // the executable's name without folder and extension
    char programDirectory[kShellPathSize] = ""; // folder of exePath, with its trailing "\"
    char gameDirectory[kShellPathSize] = "";    // folder of the executable, always the real one
    char windowsDirectory[kShellPathSize] = ""; // the "system" root
    char companyName[kShellPathSize] = "Pelorin";
    char argumentString[kArgumentSize] = ""; // boot arguments, blanks as the byte 0xFF
    const char* firstClassName = nullptr;     // null: the class named like the application
    uint32_t boundArchiveOffset = 0;          // 0: no archive bound to the executable
    char boundArchivePath[kShellPathSize] = ""; // the real executable file, engine form
    bool normalMode = true;                   // false after -a (developer mode)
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

// Reads the switches, the company name, the first class and the argument string from the
// command-line tail (words separated by blanks). The tail is modified: a class name points into it.
void parseCommandLine(char* tail);

// True when text can stand as one folder name: not empty, not "." or "..", no separator, drive
// colon or control character.
bool isPlainPathComponent(const char* text);

// Whether the first class was loaded. A start that did not find it (a mistyped name, a folder
// without the title's archives) ends with removeWhatThisStartCreated.
bool startFoundItsTitle();
// Removes the user folders and the registry key that this start created, each only while it is
// still empty.
void removeWhatThisStartCreated();

// Appends the line to the log file when the log file is on (-L).
void logStartUpLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The start of the engine from main: runs the start-up sequence and the message loop; the process
// ends in the application's quit.
int winMain(int argc, char** argv);

// Pumps messages and ticks the engine until it stops running; a quit message, SIGINT or SIGTERM
// and a quit asked for by another thread end the program through the application's quit.
void runMessageLoop(CApplication& application);
