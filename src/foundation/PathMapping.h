// The one place where engine paths meet the host file system. Engine paths are in Windows form
// ("c:\logfile.txt", "$game\levels\a.pan", "data\x.ini"); the host is Linux. Here backslashes
// become slashes, drive letters go through the drive table ("c:" is a private folder under
// $XDG_DATA_HOME/gorvax/drive_c/), and a component that does not exist under its exact name is
// looked up ignoring case (the exact name wins; a new file keeps the case it was given). Paths
// handed back to scripts are turned into Windows form again with `toEnginePath`.
#pragma once

#include <string>
#include <vector>

// Longest engine path: 259 characters and the terminator.
constexpr int kMaxPath = 260;

// Maps an engine path (aliases are expanded first) to a host path. False, with the last-error
// code set, when an alias is unknown, a drive letter has no folder or the path is longer than
// kMaxPath - 1 characters; a long path is refused, never cut.
bool toHostPath(const char* enginePath, std::string& hostPath);
// The same, but with the last component as it was given, also where an entry whose name differs
// only in case stands there: the name that a file renamed there takes.
bool toHostPathAsNamed(const char* enginePath, std::string& hostPath);

// The Windows form of a host path: a path inside a drive folder gets its letter back ("c:\..."),
// any other absolute path keeps its root as a leading backslash ("\home\...").
std::string toEnginePath(const std::string& hostPath);

// The drive table: drive letter (either case) to host folder. "c:" is always present.
void setDriveFolder(char letter, const std::string& hostFolder);
std::string driveFolder(char letter);
std::vector<std::string> driveFolders();
