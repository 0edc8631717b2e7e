// The engine's start: the command line and the start-up sequence that runs from the process start
// to the message loop.
#pragma once

#include "host/StartUpState.h"

class CApplication;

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
