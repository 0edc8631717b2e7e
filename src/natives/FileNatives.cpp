// The File natives: ten script file handles over PFileStream and the file-system utilities.
//
//   fileHandleTable   [0] never used   [1] ... [10]   a slot's handle is 7000000 + slot
//
// A free slot is searched from 1 upwards. A handle names a file only when it lies in 7000001 to
// 7000010 and its slot is open; every native treats anything else as "no file" and gives its
// neutral result. Names cross to the host through ScriptFileNames (scripts hold Windows-1252).
#include "natives/FileNatives.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/LinkedList.h"
#include "foundation/Memory.h"
#include "engine/NativeDeclarations.h"
#include "natives/ScriptFileNames.h"
#include "vm/VeskoArray.h"

namespace {

constexpr int32_t kHandleBase = 7000000;
constexpr int kSlots = 10;
constexpr unsigned kLineCapacity = 1023;

// An open script file: its stream and, for a stream over an array, the bytes it reads (a copy:
// the script may resize or free the array while the stream is open).
struct ScriptFile {
    PFileStream stream;
    std::vector<unsigned char> memory;
};

std::array<std::unique_ptr<ScriptFile>, kSlots + 1> fileHandleTable;

// The stream a handle names; null for no file.
PFileStream* streamOf(int32_t handle)
{
    const int32_t slot = handle - kHandleBase;
    if (slot < 1 || slot > kSlots || !fileHandleTable[size_t(slot)])
        return nullptr;
    return &fileHandleTable[size_t(slot)]->stream;
}

PFileStream* popStream()
{
    return streamOf(vmPopInt());
}

// The lowest free slot, or 0 after the fatal report.
int freeSlot()
{
    for (int slot = 1; slot <= kSlots; ++slot)
        if (!fileHandleTable[size_t(slot)])
            return slot;
    scriptError("No more open file handles available\n");
    return 0;
}

// A script path as the host wants it.
std::string popPath()
{
    return hostFileName(popText());
}

void pushName(const char* hostText)
{
    vmPushString(hostText ? scriptFileName(hostText).c_str() : nullptr);
}

// ---- Streams ----

// File:open(name, mode) -> handle or 0
void fileOpen()
{
    const int32_t mode = vmPopInt();
    const std::string name = popPath();
    const int slot = freeSlot();
    if (!slot) {
        vmPushInt(0);
        return;
    }
    auto file = std::make_unique<ScriptFile>();
    const int streamMode = mode == 1 || mode == 3 ? PFileStream::ModeUpdate : PFileStream::ModeReadShared;
    if (!file->stream.open(name.c_str(), streamMode)) {
        vmPushInt(0);
        return;
    }
    if (mode == 1)
        file->stream.truncate();
    fileHandleTable[size_t(slot)] = std::move(file);
    vmPushInt(kHandleBase + slot);
}

// File:openArray(array, size) -> handle or 0: a read-only stream over the array's first size
// bytes, cut to the bytes the array holds.
void fileOpenArray()
{
    const int32_t size = vmPopInt();
    const uint32_t handle = vmPopValue(VESKO_ANY);
    const int slot = freeSlot();
    CVeskoArray* array = slot && handle ? vmArrayPtr(handle) : nullptr;
    if (!array) {
        vmPushInt(0);
        return;
    }
    const int64_t held = array->elements() ? array->elementCount() * array->elementSize() : 0;
    const size_t count = size_t(std::clamp<int64_t>(size, 0, held));
    auto file = std::make_unique<ScriptFile>();
    file->memory.assign(array->elements(), array->elements() + count);
    if (!file->stream.openMemory(file->memory.data(), unsigned(count), PFileStream::ModeReadShared)) {
        vmPushInt(0);
        return;
    }
    fileHandleTable[size_t(slot)] = std::move(file);
    vmPushInt(kHandleBase + slot);
}

// File:close(handle)
void fileClose()
{
    const int32_t handle = vmPopInt();
    if (streamOf(handle))
        fileHandleTable[size_t(handle - kHandleBase)].reset();
}

// File:eof(handle) -> 0 or 1; 1 for no file
void fileEof()
{
    PFileStream* stream = popStream();
    vmPushInt(!stream || stream->eof() ? 1 : 0);
}

// File:readLine(handle) -> the next line, or the null string at the end. CR, LF and CR LF each end
// a line; a longer line comes in pieces of 1023 bytes; a 0 byte ends the line's string.
void fileReadLine()
{
    PFileStream* stream = popStream();
    if (!stream || stream->eof()) {
        vmPushString(nullptr);
        return;
    }
    char line[kLineCapacity + 1];
    int ending;
    const unsigned length = stream->readLineBytes(line, kLineCapacity, &ending);
    line[length] = '\0';
    if (ending == '\r') {
        unsigned char next;
        if (stream->read(&next, 1) == 1 && next != '\n')
            stream->seek(-1, PFileStream::SeekCurrent);
    }
    vmPushString(line);
}

// File:writeString(handle, text): every LF is written as CR LF.
void fileWriteString()
{
    const char* text = popText();
    PFileStream* stream = popStream();
    if (!stream)
        return;
    std::string bytes;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n')
            bytes += '\r';
        bytes += *c;
    }
    if (!bytes.empty())
        stream->write(bytes.data(), unsigned(bytes.size()));
}

// File:writeInt(width, value, handle)
void fileWriteInt()
{
    PFileStream* stream = popStream();
    auto [width, value] = popInts<2>();
    if (stream)
        stream->writeInt(uint32_t(value), width);
}

// File:readInt(width, handle) -> INT32; 0 for no file
void fileReadInt()
{
    PFileStream* stream = popStream();
    const int32_t width = vmPopInt();
    vmPushInt(stream ? int32_t(stream->readInt(width)) : 0);
}

// File:seek(offset, origin, handle): origin 1 from the beginning, 2 from the end, 3 from here.
void fileSeek()
{
    PFileStream* stream = popStream();
    auto [offset, origin] = popInts<2>();
    if (stream && origin >= 1 && origin <= 3)
        stream->seek(offset, origin == 1 ? PFileStream::SeekBegin : origin == 2 ? PFileStream::SeekEnd : PFileStream::SeekCurrent);
}

// File:tell(handle) -> position; -1 for no file
void fileTell()
{
    PFileStream* stream = popStream();
    vmPushInt(stream ? int32_t(stream->tell()) : -1);
}

// File:readBlock(type, count, handle) -> BYTE (1), INT32 (2) or CHAR (4) array of what was read;
// a count of -1 reads the rest of the file.
void fileReadBlock()
{
    PFileStream* stream = popStream();
    auto [type, count] = popInts<2>();
    if (type != 1 && type != 2 && type != 4) {
        scriptError("readBlock() not implemented for type %d", type);
        vmPushValue(VESKO_ARRAY_BIT, 0);
        return;
    }
    if (!stream) {
        vmPushValue(VESKO_ARRAY_BIT, 0);
        return;
    }
    const uint32_t elementType = type == 1 ? VESKO_BYTE : type == 2 ? VESKO_INT32 : VESKO_CHAR;
    const int64_t rest = int64_t(stream->size()) - int64_t(stream->tell());
    const int64_t bytes = count == -1 ? rest : type == 2 ? int64_t(count) * 4 : int64_t(count);
    if (bytes < 1) {
        vmPushValue(VESKO_ARRAY_BIT | elementType, 0);
        return;
    }
    const int64_t elements = type == 2 ? bytes / 4 : bytes;
    const int64_t hi = elements + (type == 4 ? 1 : 0);
    const int64_t readable = type == 2 ? elements * 4 : bytes;
    // Past the largest array the VM reports the size and makes none.
    const VeskoArrayInfo array = vmNewArray(elementType, 1, int32_t(std::min<int64_t>(hi, INT32_MAX)));
    if (array.handle && readable > 0) {
        const unsigned got = stream->read(array.data, unsigned(readable));
        if (type == 4)
            array.data[got] = 0;
    }
    vmPushValue(VESKO_ARRAY_BIT | elementType, array.handle);
}

// File:writeBlock(type, array, handle): every element's bytes, a string with its terminator.
void fileWriteBlock()
{
    PFileStream* stream = popStream();
    const uint32_t handle = vmPopValue(VESKO_ANY);
    vmPopInt();
    CVeskoArray* array = stream && handle ? vmArrayPtr(handle) : nullptr;
    if (!array || !array->elements())
        return;
    const int64_t bytes = array->elementCount() * array->elementSize();
    if (bytes > 0)
        stream->write(array->elements(), unsigned(bytes));
}

// ---- Files and folders ----

// File:exists(path) -> 1 for an existing file that is no folder
void fileExists()
{
    vmPushInt(isFile(popPath().c_str()) ? 1 : 0);
}

// File:info(selector, path) -> 1 attributes, 2 modification time, 3 size; 0 for another selector.
void fileInfo()
{
    const std::string path = popPath();
    const int32_t selector = vmPopInt();
    int32_t value = 0;
    if (selector == 1)
        value = int32_t(getFileAttributes(path.c_str()));
    else if (selector == 2)
        value = int32_t(fileModifiedTime(path.c_str()));
    else if (selector == 3)
        value = int32_t(fileSizeOf(path.c_str()));
    vmPushInt(value);
}

// File:setAttributes(selector, path, attributes)
void fileSetAttributes()
{
    const int32_t attributes = vmPopInt();
    const std::string path = popPath();
    if (vmPopInt() == 1)
        setFileAttributes(path.c_str(), unsigned(attributes));
}

// File:delete(path) -> -1
void fileDelete()
{
    deleteFile(popPath().c_str());
    vmPushInt(-1);
}

// File:move(from, to) -> 0
void fileMove()
{
    const std::string to = popPath();
    const std::string from = popPath();
    moveFile(from.c_str(), to.c_str());
    vmPushInt(0);
}

// File:copy(from, to) -> 0 on success, 1 on failure; the copy keeps the source's times.
void fileCopy()
{
    const std::string to = popPath();
    const std::string from = popPath();
    vmPushInt(copyFileKeepTime(from.c_str(), to.c_str()) ? 0 : 1);
}

// File:deleteTree(path)
void fileDeleteTree()
{
    deleteTree(popPath().c_str());
}

// File:createDirs(path) -> 0 or 1
void fileCreateDirs()
{
    vmPushInt(createDirectories(popPath().c_str()) ? 1 : 0);
}

// File:removeDir(path) -> 0 or 1
void fileRemoveDir()
{
    vmPushInt(removeDirectory(popPath().c_str()) ? 1 : 0);
}

// File:currentDir() -> path
void fileCurrentDir()
{
    pushName(getCurrentDirectory());
}

// File:fullPath(path) -> the full path; the null string when there is none.
void fileFullPath()
{
    pushName(getFullPath(popPath().c_str()));
}

// File:splitPath(path) -> drive, directory, name, extension (four strings, in that order)
void fileSplitPath()
{
    char drive[kMaxPath], directory[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitPath(popPath().c_str(), drive, directory, name, extension);
    for (const char* part : { drive, directory, name, extension })
        pushName(part);
}

// File:find(kind, pattern) -> the names (without their folder) of the plain files (kind 1) or the
// folders (any other kind) that match the pattern in its folder.
void fileFind()
{
    const std::string pattern = popPath();
    const int32_t kind = vmPopInt();
    CLinkedList<char*> found;
    collectFiles(pattern.c_str(), found, kind == 1 ? CollectFiles : CollectDirectories, false);
    std::vector<std::string> names;
    for (char* name : found) {
        names.push_back(scriptFileName(name));
        memFree(name);
    }
    pushStringList(names);
}

// File:dialog(title, save flag) -> the chosen path, or the null string when cancelled.
void fileDialog()
{
    const int32_t save = vmPopInt();
    const std::string title = popText();
    pushName(save ? saveFileDialog(title.c_str(), nullptr) : openFileDialog(title.c_str(), nullptr));
}

// File:drives() -> INT32 array 1..26: the type of each drive letter's drive, 0 for none.
void fileDrives()
{
    std::array<int32_t, 26> types {};
    CLinkedList<DriveRecord> drives;
    listDrives(drives);
    for (DriveRecord& drive : drives) {
        const int letter = std::clamp((drive.rootPath[0] & ~0x20) - 64, 1, 26);
        types[size_t(letter - 1)] = drive.type >= DriveRemovable && drive.type <= DriveRamDisk ? drive.type : -1;
        memFree(drive.rootPath);
    }
    vmPushArray(VESKO_INT32, types.data(), int32_t(types.size()));
}

// File:mapDriveByLabel(label, type, alias) -> 1 when a drive of the type (-1: of no known type)
// has the label and the alias now names its root; 0 otherwise, and for any other type.
void fileMapDriveByLabel()
{
    const std::string alias = popText();
    const int32_t type = vmPopInt();
    const std::string label = popText();
    const bool known = type == -1 || (type >= DriveRemovable && type <= DriveRamDisk);
    vmPushInt(known && findDriveByLabel(label.c_str(), type == -1 ? DriveOther : type, alias.c_str()) ? 1 : 0);
}

constexpr NativeDeclaration kFileNatives[] = {
    DECLARED(20001, "File:open", "name:STRING, mode:INT32", "INT32", ANY_WINDOW, fileOpen,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20002, "File:readLine", "handle:INT32", "STRING", ANY_WINDOW, fileReadLine,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20003, "File:eof", "handle:INT32", "INT32", ANY_WINDOW, fileEof,
        "The stream's end/failure flag."),
    DECLARED(20004, "File:close", "handle:INT32", "", ANY_WINDOW, fileClose,
        "Closes the stream, destroys it and frees the slot."),
    DECLARED(20005, "File:writeString", "handle:INT32, text:STRING", "", ANY_WINDOW, fileWriteString,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20006, "File:exists", "path:STRING", "INT32", ANY_WINDOW, fileExists,
        "IsFile: 1 when the path exists and is not a directory."),
    DECLARED(20007, "File:delete", "path:STRING", "INT32", ANY_WINDOW, fileDelete,
        "DeleteFile; always pushes -1."),
    DECLARED(20008, "File:dialog", "title:STRING, saveFlag:INT32", "STRING", ANY_WINDOW, fileDialog,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20009, "File:writeInt", "width:INT32, value:INT32, handle:INT32", "", ANY_WINDOW, fileWriteInt,
        "PFileStream::writeInt(value, width)."),
    DECLARED(20010, "File:readInt", "width:INT32, handle:INT32", "INT32", ANY_WINDOW, fileReadInt,
        "PFileStream::readInt(width)."),
    DECLARED(20011, "File:seek", "offset:INT32, origin:INT32, handle:INT32", "", ANY_WINDOW, fileSeek,
        "Origin 1: from the beginning."),
    DECLARED(20012, "File:tell", "handle:INT32", "INT32", ANY_WINDOW, fileTell,
        "The current position."),
    DECLARED(20013, "File:readBlock", "type:INT32, count:INT32, handle:INT32", "ARRAY", ANY_WINDOW, fileReadBlock,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20014, "File:writeBlock", "type:ANY, array:ARRAY, handle:INT32", "", ANY_WINDOW, fileWriteBlock,
        "Writes every element of the array, from its lower to its upper bound (a string with its terminating zero), as raw bytes (the element size times the element count)."),
    DECLARED(20015, "File:splitPath", "path:STRING", "STRING", ANY_WINDOW, fileSplitPath,
        "SplitPath of the alias-expanded path."),
    DECLARED(20016, "File:move", "from:INT32, to:INT32", "INT32", ANY_WINDOW, fileMove,
        "MoveFile(from, to); always pushes 0."),
    DECLARED(20017, "File:find", "kind:INT32, pattern:STRING", "STRING[]", ANY_WINDOW, fileFind,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20018, "File:info", "selector:STRING, path:STRING", "INT32", ANY_WINDOW, fileInfo,
        "1: getFileAttributes (0 when missing)."),
    DECLARED(20019, "File:copy", "from:INT32, to:INT32", "INT32", ANY_WINDOW, fileCopy,
        "CopyFileKeepTime(from, to) (the copy keeps the source's time stamps): 0 on success, 1 on failure."),
    DECLARED(20020, "File:fullPath", "path:STRING", "STRING", ANY_WINDOW, fileFullPath,
        "GetFullPath of the alias-expanded path."),
    DECLARED(20021, "File:createDirs", "path:STRING", "INT32", ANY_WINDOW, fileCreateDirs,
        "CreateDirectories: every missing directory along the path."),
    DECLARED(20022, "File:currentDir", "", "STRING", ANY_WINDOW, fileCurrentDir,
        "GetCurrentDirectory."),
    DECLARED(20023, "File:removeDir", "path:STRING", "INT32", ANY_WINDOW, fileRemoveDir,
        "RemoveDirectory."),
    DECLARED(20024, "File:deleteTree", "path:STRING", "", ANY_WINDOW, fileDeleteTree,
        "DeleteTree: the directory and everything below it."),
    DECLARED(20025, "File:openArray", "array:ARRAY, sizeInBytes:INT32", "INT32", ANY_WINDOW, fileOpenArray,
        "Takes a free slot like File:open and opens a read-only memory stream (PFileStream::openMemory, mode 1) over the array's element data (from its first element) for the ..."),
    DECLARED(20026, "File:setAttributes", "selector:STRING, path:STRING, attributes:INT32", "", ANY_WINDOW, fileSetAttributes,
        "Selector 1: setFileAttributes(path, attributes)."),
    DECLARED(20027, "File:drives", "", "INT32[]", ANY_WINDOW, fileDrives,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(20028, "File:mapDriveByLabel", "volumeLabel:STRING, driveType:INT32, aliasName:STRING", "INT32", ANY_WINDOW, fileMapDriveByLabel,
        "Not yet described: this family still has hand-written handlers."),
};

}

void registerFileNatives()
{
    for (auto& file : fileHandleTable)
        file.reset();
    registerNatives(kFileNatives);
}

const NativeFamily fileNativeFamily = { "File", registerFileNatives, nullptr };
