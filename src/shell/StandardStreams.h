// The process's standard input, output and error. A descriptor among 0, 1 and 2 that the engine
// was started without would be the next file, pipe or socket the engine opens: the debugger's
// front-end would read that as its input, and console text would be written into it.
#pragma once

// Before anything else opens a descriptor: each of 0, 1 and 2 that is not open becomes /dev/null
// (read-only for the input, write-only for the others).
void openClosedStandardStreams();
