// The shell steps of the checkout's documents, run as a reader runs them from the checkout after
// building: for the tests that follow a document literally.
#pragma once

#include <string>

struct DocumentStepsRun {
    std::string folder; // the test folder: the stand-in for the checkout is its folder "checkout"
    std::string output; // standard output and error, then "status <exit status>\n"
};

// Runs steps with bash (-euo pipefail) in the folder "checkout" of a new test folder, beside it the
// user's folders "data", "config" and "run" (XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR), with
// this build as the engine's build folder (GORVAX_BUILD), Debian's programs first on the path, the
// dummy video and sound drivers, no input, at most 60 seconds, and the environment's
// NAME=value words besides.
DocumentStepsRun runDocumentSteps(const std::string& steps, const std::string& environment = {});
