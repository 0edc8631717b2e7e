// Running standard tools from tests: a command line's output, and a tool run on bytes written to a
// temporary file, so that tests can check our code against independent implementations.
#pragma once

#include <string>

// Runs commandLine through the shell and returns its standard output ("" when it could not run).
std::string commandOutput(const std::string& commandLine);

// Writes data to a new temporary file, runs "<command> <file>" through the shell and returns its
// standard output ("" when the command could not run).
std::string runOnTemporaryFile(const std::string& command, const std::string& data);
