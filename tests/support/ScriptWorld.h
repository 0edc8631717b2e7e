// Test helper for running script code: loads classes assembled from text, records every report
// (and a quit request instead of ending the process), offers a debugger that records what the VM
// tells it; the VM is reset (vmReset) when it comes and when it goes.
#pragma once

#include "support/ClassFiles.h"

#include "vm/debug/VeskoDebugger.h"

#include <string>
#include <vector>

class ScriptLogger : public RecordingLogger {
public:
    void quit(int exitCode) override { quitCodes.push_back(exitCode); }
    std::vector<int> quitCodes;
};

// A debugger without a front-end: records its console output (highlighted and plain), its
// warnings and the interpreter's calls.
class RecordingDebugger : public CVeskoDebugger {
public:
    const char* objectClassName(uint32_t) override { return "Object"; }
    const char* stringText(uint32_t) override { return nullptr; }
    void error(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void warning(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void print(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void printFlags(uint32_t flags, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    void printHighlight(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void breakHere() override { ++breaks; }
    int reportLocation(int classHandle, int lineIndex) override;
    void runControl(int command) override { commands.push_back(command); }

    std::string console;    // print and printFlags
    std::string highlight;  // printHighlight (the VM console)
    std::vector<std::string> warnings;
    std::vector<uint32_t> flagsUsed;
    std::vector<std::pair<int, int>> locations;
    std::vector<int> commands;
    int breaks = 0;
};

class ScriptWorld {
public:
    ScriptWorld();
    ~ScriptWorld();
    ScriptWorld(const ScriptWorld&) = delete;
    ScriptWorld& operator=(const ScriptWorld&) = delete;

    // Loads the classes of an assembled text; the handle of wanted (fails the test when 0).
    int load(const std::string& text, const char* wanted);
    // Starts a static script method as a thread: the start result.
    int start(const char* className, const char* signature);
    // Attaches the recording debugger, enabled.
    RecordingDebugger& attachDebugger();

    std::vector<std::string> errors() const;
    std::vector<std::string> traces() const;
    void clearReports() { logger.reports.clear(); }

    ClassFiles files;
    ScriptLogger logger;
    RecordingDebugger debugger;
};
