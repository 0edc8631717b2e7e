// Runs a standard tool on bytes written to a temporary file and returns what it prints, so that
// tests can check our codecs against an independent implementation.
#pragma once

#include <string>

// Writes data to a new temporary file, runs "<command> <file>" through the shell and returns its
// standard output ("" when the command could not run).
std::string runOnTemporaryFile(const std::string& command, const std::string& data);
