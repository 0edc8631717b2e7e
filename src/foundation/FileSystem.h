// File-system utilities of the engine: existence, attributes, times, copy, move and delete,
// folders, path splitting, listings, temporary names, search along a path and drives. Every
// path argument may start with an alias and is mapped to the host through PathMapping.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/FileDialogs.h"
#include "foundation/LinkedList.h"
#include "foundation/PathAliases.h"
#include "foundation/PathMapping.h"

// Engine attribute flags for setFileAttributes.
enum { FileFlagReadOnly = 1, FileFlagDirectory = 2, FileFlagArchive = 4, FileFlagHidden = 8, FileFlagSystem = 16 };
// Windows attribute bits as getFileAttributes returns them.
enum {
    FileAttrReadOnly = 0x1, FileAttrHidden = 0x2, FileAttrSystem = 0x4, FileAttrDirectory = 0x10,
    FileAttrArchive = 0x20, FileAttrNormal = 0x80
};
// Kinds for collectFiles.
enum { CollectFiles = 0, CollectDirectories = 1, CollectBoth = 2 };
// Drive types.
enum { DriveOther = 0, DriveRemovable = 1, DriveFixed = 2, DriveCdRom = 3, DriveRemote = 4, DriveRamDisk = 5 };

struct DriveRecord {
    char* rootPath; // heap text (memFree), such as "D:\"
    int type;
};

bool isFile(const char* path);
bool isDirectory(const char* path);
// The size of a plain file; 0 for a folder, anything else or a path that names nothing.
uint64_t fileSizeOf(const char* path);
unsigned getFileAttributes(const char* path);
bool setFileAttributes(const char* path, unsigned flags);
const char* getFullPath(const char* path);
time_t fileModifiedTime(const char* path);
uint32_t getFileTime(const char* path);
bool setFileTime(const char* path, uint32_t dosDateTime);
// copyHostFile and moveHostPath (foundation/FileTransfer.h) on engine paths; false, with the reason
// in errno (ENOENT for a path that names no host path), when the copy or the whole move failed.
// A move whose destination, as written, differs from the source's name as written only in letter
// case, where the engine's lookup finds the source under both, renames the source to the
// destination as written (done already where it is named so).
bool copyFileKeepTime(const char* source, const char* destination);
bool deleteFile(const char* path);
bool moveFile(const char* source, const char* destination);
// Whether source and destination name one file (hostPathsNameOneFile on their host paths), as a
// move (followingLinks false) or a copy (true) refuses to take a file onto itself.
bool pathsNameOneFile(const char* source, const char* destination, bool followingLinks);
bool deleteTree(const char* path);
bool removeDirectory(const char* path);
void appendBackslash(char* path);
const char* getCurrentDirectory();
bool createDirectories(const char* path);
void splitPath(const char* path, char* drive, char* directory, char* name, char* extension);
void collectFiles(const char* pattern, CLinkedList<char*>& list, int kind, bool fullPaths);
CLinkedList<char*>* findFiles(const char* pattern, int kind, bool fullPaths);
char* makeTempFileName(const char* prefix, const char* suffix);
const char* findFileOnPath(const char* searchPath, const char* name);
void listDrives(CLinkedList<DriveRecord>& list);
bool findDriveByLabel(const char* label, int driveType, const char* aliasName);
