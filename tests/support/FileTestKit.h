// Test helpers for the file-system code: scratch folders, whole-file reads and writes on host
// paths, shell commands of the standard tools, and running part of a test without the
// privileges of root (so that folder permissions bind as they would for a user).
#pragma once

#include <functional>
#include <string>

#include "support/CommandOutput.h"

// A fresh folder under the test program's private temporary folder.
std::string makeTestFolder();
std::string readHostFile(const std::string& path);
void writeHostFile(const std::string& path, const std::string& bytes);
// Runs body in a child process as an ordinary user (nobody when the test runs as root) and
// returns its result, or -1 when the child failed otherwise.
int runUnprivileged(const std::function<int()>& body);
