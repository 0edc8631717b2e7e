// The engine's own answers to --help and --version, given before a title's switches are read (the
// title's command line has no word for them: an unknown switch would start its arguments).
#pragma once

// When a word among the leading switches of the command line (argv[1] onwards, up to the first
// word that is not a switch) is --help or --version: prints the usage of the title appName or the
// engine's version on standard output and returns true; the caller then exits with status 0.
// False, printing nothing, otherwise.
bool answerHelpOrVersion(int argc, char** argv, const char* appName);
