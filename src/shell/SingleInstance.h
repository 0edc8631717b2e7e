// The single running instance: an exclusive lock on the file "Gorvax" in $XDG_RUNTIME_DIR (else the
// temporary folder), held until the process ends.
#pragma once

// False when another process holds the lock. A lock file that cannot be opened or locked does not
// stop the start (true, nothing held); it is said in one trace line.
bool acquireSingleInstance();
// Gives the lock up; nothing when none is held.
void releaseSingleInstance();
// The lock file's host path.
const char* singleInstanceLockPath();
