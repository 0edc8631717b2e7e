// Running standard tools from tests: a command line's output, and a tool run on bytes written to a
// temporary file, so that tests can check our code against independent implementations.
#pragma once

#include <string>
#include <vector>

// Runs commandLine through the shell and returns its standard output ("" when it could not run).
std::string commandOutput(const std::string& commandLine);

// Writes data to a new temporary file, runs "<command> <file>" through the shell and returns its
// standard output ("" when the command could not run).
std::string runOnTemporaryFile(const std::string& command, const std::string& data);

// Runs a program (searched on PATH) with the argument vector, no shell, input on its standard
// input, and returns its standard output ("" when it could not run); standard error is dropped.
std::string programOutput(const std::vector<std::string>& argv, const std::string& input = {});

// The lines of a tool's output, without their line ends.
std::vector<std::string> outputLines(const std::string& output);
