/*
 * Builds a fresh test folder with its subfolders, writes the steps beside the "checkout" folder
 * and runs them with bash from there under a fixed environment, keeping everything they print and
 * their exit status.
 */
#include "support/DocumentSteps.h"

#include "support/CommandOutput.h"
#include "support/FileTestKit.h"

#include <filesystem>

DocumentStepsRun runDocumentSteps(const std::string& steps, const std::string& environment)
{
    DocumentStepsRun run { makeTestFolder(), {} };
    const std::string& folder = run.folder;
    for (const char* sub : { "checkout", "data", "config", "run" })
        std::filesystem::create_directory(folder + "/" + sub);
    writeHostFile(folder + "/steps.sh", steps);
    // The echo runs after bash whatever happened, so the status line also ends the output when the
    // steps fail or timeout stops them.
    run.output = commandOutput("cd '" + folder + "/checkout' && env PATH=/usr/bin:/bin GORVAX_BUILD='"
        + std::string(GORVAX_BINARY_DIR) + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" + folder
        + "/data' XDG_CONFIG_HOME='" + folder + "/config' XDG_RUNTIME_DIR='" + folder + "/run' " + environment
        + " timeout 60 bash -euo pipefail ../steps.sh </dev/null 2>&1; echo \"status $?\"");
    return run;
}
