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
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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
    bool overArray = false;
    std::vector<unsigned char> memory;
};

std::array<std::unique_ptr<ScriptFile>, kSlots + 1> fileHandleTable;

// The open file a handle names; null for no file.
ScriptFile* scriptFileOf(int32_t handle)
{
    const int32_t slot = handle - kHandleBase;
    if (slot < 1 || slot > kSlots)
        return nullptr;
    return fileHandleTable[size_t(slot)].get();
}

// The stream a handle names; null for no file.
PFileStream* streamOf(int32_t handle)
{
    ScriptFile* file = scriptFileOf(handle);
    return file ? &file->stream : nullptr;
}

// A file handle argument: a handle that names no open file leaves the neutral result.
using OpenFile = LiveHandle<PFileStream, streamOf, true, "FILE">;

// The lowest free slot, or 0 after the fatal report.
int freeSlot()
{
    for (int slot = 1; slot <= kSlots; ++slot)
        if (!fileHandleTable[size_t(slot)])
            return slot;
    scriptError("No more open file handles available\n");
    return 0;
}

// A host text as the script's name of it; nullopt (the null string) for none.
std::optional<std::string> scriptName(const char* hostText)
{
    if (!hostText)
        return std::nullopt;
    return scriptFileName(hostText);
}

// ---- Streams ----

// The handle, or 0.
int32_t fileOpen(Text name, int32_t mode)
{
    const std::string path = hostFileName(name.chars);
    const int slot = freeSlot();
    if (!slot)
        return 0;
    auto file = std::make_unique<ScriptFile>();
    const int streamMode = mode == 1 || mode == 3 ? PFileStream::ModeUpdate : PFileStream::ModeReadShared;
    if (!file->stream.open(path.c_str(), streamMode))
        return 0;
    if (mode == 1)
        file->stream.truncate();
    fileHandleTable[size_t(slot)] = std::move(file);
    return kHandleBase + slot;
}

// A read-only stream over the array's first size bytes, cut to the bytes the array holds; the
// handle, or 0.
int32_t fileOpenArray(ArrayHandle arrayHandle, int32_t size)
{
    const int slot = freeSlot();
    CVeskoArray* array = slot && arrayHandle.handle ? vmArrayPtr(arrayHandle.handle) : nullptr;
    if (!array)
        return 0;
    const int64_t held = array->elements() ? array->elementCount() * array->elementSize() : 0;
    const size_t count = size_t(std::clamp<int64_t>(size, 0, held));
    auto file = std::make_unique<ScriptFile>();
    file->overArray = true;
    file->memory.assign(array->elements(), array->elements() + count);
    if (!file->stream.openMemory(file->memory.data(), unsigned(count), PFileStream::ModeReadShared))
        return 0;
    fileHandleTable[size_t(slot)] = std::move(file);
    return kHandleBase + slot;
}

void fileClose(int32_t handle)
{
    if (streamOf(handle))
        fileHandleTable[size_t(handle - kHandleBase)].reset();
}

// 1 for no file.
int32_t fileEof(int32_t handle)
{
    PFileStream* stream = streamOf(handle);
    return !stream || stream->eof() ? 1 : 0;
}

// The next line, or the null string at the end. CR, LF and CR LF each end a line; a longer line
// comes in pieces of 1023 bytes, the last of them taking the line's end, so that a line of 1023
// bytes is followed by the next line and not by an empty one; a 0 byte ends the line's string.
std::optional<std::string> fileReadLine(OpenFile file)
{
    if (file->eof())
        return std::nullopt;
    char line[kLineCapacity + 1];
    int ending;
    const unsigned length = file->readLineBytes(line, kLineCapacity, &ending);
    line[length] = '\0';
    // A full piece stops before whatever follows it (its ending is never read with it).
    if (length == kLineCapacity) {
        unsigned char next;
        if (file->read(&next, 1) == 1) {
            if (next == '\r' || next == '\n')
                ending = next;
            else
                file->seek(-1, PFileStream::SeekCurrent);
        }
    }
    if (ending == '\r') {
        unsigned char next;
        if (file->read(&next, 1) == 1 && next != '\n')
            file->seek(-1, PFileStream::SeekCurrent);
    }
    return std::string(line);
}

// After a write that did not write every byte, with the reason in errno: a file open for writing
// (a full disk, the file size limit) warns, naming the file and the reason; a file opened for
// reading writes nothing without a word. File:open opens for writing in the update mode only.
void warnOfFailedWrite(NativeName native, PFileStream& file)
{
    const int reason = errno;
    if (file.mode() == PFileStream::ModeUpdate)
        nativeReport(NativeReport::WARNING, "%s was unable to write file %s: %s", native.text, file.pathName(),
            std::strerror(reason));
}

// Every LF is written as CR LF.
void fileWriteString(NativeName native, OpenFile file, Text text)
{
    std::string bytes;
    for (const char* c = text.chars; *c; ++c) {
        if (*c == '\n')
            bytes += '\r';
        bytes += *c;
    }
    if (!bytes.empty() && file->write(bytes.data(), unsigned(bytes.size())) != bytes.size())
        warnOfFailedWrite(native, *file.object);
}

void fileWriteInt(NativeName native, int32_t width, int32_t value, OpenFile file)
{
    if (!file->writeInt(uint32_t(value), width) && (width == 8 || width == 16 || width == 32))
        warnOfFailedWrite(native, *file.object);
}

int32_t fileReadInt(int32_t width, OpenFile file)
{
    return int32_t(file->readInt(width));
}

// Origin 1 from the beginning, 2 from the end, 3 from here.
void fileSeek(int32_t offset, int32_t origin, OpenFile file)
{
    if (origin >= 1 && origin <= 3)
        file->seek(offset, origin == 1 ? PFileStream::SeekBegin : origin == 2 ? PFileStream::SeekEnd : PFileStream::SeekCurrent);
}

// The position; -1 for no file or a position that cannot be read (a terminal's). A file's position past
// the largest INT32 gives that; a stream over an array gives its 32-bit position as it is (a seek
// may take it anywhere).
int32_t fileTell(int32_t handle)
{
    ScriptFile* file = scriptFileOf(handle);
    if (!file)
        return -1;
    const uint64_t position = file->stream.position();
    if (file->overArray || position == UINT64_MAX)
        return int32_t(file->stream.tell());
    return int32_t(std::min<uint64_t>(position, INT32_MAX));
}

// A BYTE (1), INT32 (2) or CHAR (4) array of what was read; a count of -1 reads the rest of the
// file. The type is checked before the handle.
PushValue fileReadBlock(int32_t type, int32_t count, int32_t handle)
{
    if (type != 1 && type != 2 && type != 4) {
        // The report names the native without its family, as the engine always wrote it.
        scriptError("readBlock() not implemented for type %d", type);
        return PushValue { VESKO_ARRAY_BIT, 0 };
    }
    PFileStream* stream = streamOf(handle);
    if (!stream)
        return PushValue { VESKO_ARRAY_BIT, 0 };
    const uint32_t elementType = type == 1 ? VESKO_BYTE : type == 2 ? VESKO_INT32 : VESKO_CHAR;
    // A terminal has no position, and so no rest to read.
    const uint64_t position = stream->position();
    const int64_t rest = position == UINT64_MAX ? 0 : int64_t(stream->length()) - int64_t(position);
    const int64_t bytes = count == -1 ? rest : type == 2 ? int64_t(count) * 4 : int64_t(count);
    if (bytes < 1) {
        // The rest of a file that has no byte left: a read that gets none, which sets the end flag
        // as any such read does (a loop on File:eof ends). A byte the file has gained since its size
        // was taken is given back.
        unsigned char probe;
        if (count == -1 && stream->read(&probe, 1) == 1)
            stream->seek(-1, PFileStream::SeekCurrent);
        return PushValue { VESKO_ARRAY_BIT | elementType, 0 };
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
    return PushValue { VESKO_ARRAY_BIT | elementType, array.handle };
}

// Every element's bytes, a string with its terminator.
void fileWriteBlock(NativeName native, int32_t, ArrayHandle arrayHandle, OpenFile file)
{
    CVeskoArray* array = arrayHandle.handle ? vmArrayPtr(arrayHandle.handle) : nullptr;
    if (!array || !array->elements())
        return;
    const int64_t bytes = array->elementCount() * array->elementSize();
    if (bytes > 0 && file->write(array->elements(), unsigned(bytes)) != uint64_t(bytes))
        warnOfFailedWrite(native, *file.object);
}

// ---- Files and folders ----

int32_t fileExists(Text path)
{
    return isFile(hostFileName(path.chars).c_str()) ? 1 : 0;
}

// 1 attributes, 2 modification time, 3 size; 0 for another selector. A time or a size past INT32
// gives the nearest INT32.
int32_t fileInfo(int32_t selector, Text pathText)
{
    const std::string path = hostFileName(pathText.chars);
    if (selector == 1)
        return int32_t(getFileAttributes(path.c_str()));
    if (selector == 2)
        return int32_t(std::clamp<int64_t>(fileModifiedTime(path.c_str()), INT32_MIN, INT32_MAX));
    if (selector == 3)
        return int32_t(std::min<uint64_t>(fileSizeOf(path.c_str()), INT32_MAX));
    return 0;
}

void fileSetAttributes(int32_t selector, Text path, int32_t attributes)
{
    const std::string hostPath = hostFileName(path.chars);
    if (selector == 1)
        setFileAttributes(hostPath.c_str(), unsigned(attributes));
}

int32_t fileDelete(Text path)
{
    deleteFile(hostFileName(path.chars).c_str());
    return -1;
}

// After a move or copy (verb) of source to destination that failed, with the reason in errno:
// warns, naming both and the reason, which is that the two name the same file where a move or copy
// (copying) refused to take the file onto itself.
void warnOfFailedTransfer(
    NativeName native, const char* verb, const std::string& source, const std::string& destination, bool copying)
{
    const int reason = errno;
    nativeReport(NativeReport::WARNING, "%s was unable to %s %s to %s: %s", native.text, verb, source.c_str(),
        destination.c_str(),
        reason == EEXIST && pathsNameOneFile(source.c_str(), destination.c_str(), copying) ? "both name the same file"
                                                                                           : std::strerror(reason));
}

int32_t fileMove(NativeName native, Text from, Text to)
{
    const std::string source = hostFileName(from.chars), destination = hostFileName(to.chars);
    if (!moveFile(source.c_str(), destination.c_str()))
        warnOfFailedTransfer(native, "move", source, destination, false);
    return 0;
}

// The copy keeps the source's times.
int32_t fileCopy(NativeName native, Text from, Text to)
{
    const std::string source = hostFileName(from.chars), destination = hostFileName(to.chars);
    if (copyFileKeepTime(source.c_str(), destination.c_str()))
        return 0;
    warnOfFailedTransfer(native, "copy", source, destination, true);
    return 1;
}

void fileDeleteTree(Text path)
{
    deleteTree(hostFileName(path.chars).c_str());
}

int32_t fileCreateDirs(Text path)
{
    return createDirectories(hostFileName(path.chars).c_str()) ? 1 : 0;
}

int32_t fileRemoveDir(Text path)
{
    return removeDirectory(hostFileName(path.chars).c_str()) ? 1 : 0;
}

std::optional<std::string> fileCurrentDir()
{
    return scriptName(getCurrentDirectory());
}

std::optional<std::string> fileFullPath(Text path)
{
    return scriptName(getFullPath(hostFileName(path.chars).c_str()));
}

// Drive, directory, name, extension, in that order.
std::tuple<std::string, std::string, std::string, std::string> fileSplitPath(Text path)
{
    char drive[kMaxPath], directory[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitPath(hostFileName(path.chars).c_str(), drive, directory, name, extension);
    return { scriptFileName(drive), scriptFileName(directory), scriptFileName(name), scriptFileName(extension) };
}

// The names (without their folder) of the plain files (kind 1) or the folders (any other kind)
// that match the pattern in its folder.
Pushed fileFind(int32_t kind, Text patternText)
{
    const std::string pattern = hostFileName(patternText.chars);
    CLinkedList<char*> found;
    collectFiles(pattern.c_str(), found, kind == 1 ? CollectFiles : CollectDirectories, false);
    std::vector<std::string> names;
    for (char* name : found) {
        names.push_back(scriptFileName(name));
        memFree(name);
    }
    pushStringList(names);
    return {};
}

// The chosen path, or the null string when cancelled.
std::optional<std::string> fileDialog(Text title, int32_t save)
{
    return scriptName(save ? saveFileDialog(title.chars, nullptr) : openFileDialog(title.chars, nullptr));
}

// The type of each drive letter's drive, 0 for none.
Pushed fileDrives()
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
    return {};
}

// 1 when a drive of the type (-1: of no known type) has the label and the alias now names its
// root; 0 otherwise, and for any other type.
int32_t fileMapDriveByLabel(Text label, int32_t type, Text alias)
{
    const bool known = type == -1 || (type >= DriveRemovable && type <= DriveRamDisk);
    return known && findDriveByLabel(label.chars, type == -1 ? DriveOther : type, alias.chars) ? 1 : 0;
}

constexpr NativeDeclaration kFileNatives[] = {
    NATIVE(20001, "File:open", "name:STRING, mode:INT32", "FILE", ANY_WINDOW, fileOpen,
        "Opens the file at its start and gives its handle (7000001 to 7000010): mode 1 creates it or empties it, for "
        "reading and writing; 3 creates it or keeps its content, for reading and writing; any other mode opens an "
        "existing file for reading only; 0 when it cannot be opened, also while another handle (of this title or of "
        "another running title) has it open for writing, or, in modes 1 and 3, open at all (a file is shared for "
        "reading only); all ten handles in use is reported (0)."),
    NATIVE(20002, "File:readLine", "handle:FILE", "STRING", ANY_WINDOW, fileReadLine,
        "The next line without its ending (CR, LF or CR LF end a line; a longer line comes in pieces of 1023 bytes, "
        "its last piece taking its ending, so that the next line follows, never an empty one: a line of exactly 1023 "
        "bytes reads as one; a 0 byte ends the line's text); once a read has met the end of the file (File:eof 1) the "
        "null string; a call at or past the end before that gives one empty line and meets the end: after a last "
        "line ending in LF or CR LF, in an empty file, and where File:seek, a write, File:readInt or File:readBlock "
        "left the position at the end (not after a last line ending in a lone CR, whose look for an LF after it "
        "meets the end, nor after one without an ending); the null string for a handle that names no open file."),
    NATIVE(20003, "File:eof", "handle:FILE", "INT32", ANY_WINDOW, fileEof,
        "1 once a read has got no byte (at the end of the file, or failing), else 0: File:readBlock that gets the "
        "file's last bytes, even fewer than it asked for, does not set it, the next read does; File:readInt that runs "
        "past the end (its missing bytes read as 0) and File:readLine of a last line without an ending do set it; "
        "File:seek does not clear it, and a failed write does not set it; 1 for a handle that names no open file."),
    NATIVE(20004, "File:close", "handle:FILE", "", ANY_WINDOW, fileClose,
        "Closes the file and frees its handle; a handle that names no open file is ignored."),
    NATIVE(20005, "File:writeString", "handle:FILE, text:STRING", "", ANY_WINDOW, fileWriteString,
        "Writes the text with every LF as CR LF (so CR LF becomes CR CR LF); a handle that names no open file, or a "
        "file opened for reading, writes nothing. A write that fails (a full disk, the file size limit) warns, naming "
        "the file and the system's reason, and keeps the bytes written before the failure: a script tells by "
        "File:tell, which has then moved on by fewer bytes than the text has (with its added CRs)."),
    NATIVE(20006, "File:exists", "path:STRING", "INT32", ANY_WINDOW, fileExists,
        "1 when the path is an existing file (not a folder), else 0."),
    NATIVE(20007, "File:delete", "path:STRING", "INT32", ANY_WINDOW, fileDelete,
        "Deletes the file; gives -1 whether it was deleted or not."),
    NATIVE(20008, "File:dialog", "title:STRING, saveFlag:INT32", "STRING", ANY_WINDOW, fileDialog,
        "Asks for a file to open (saveFlag 0) or to save, with the title, in zenity's file dialog (the frame loop "
        "waits); the open dialog takes only an existing file: a name typed into it that names none brings the dialog "
        "up again. The chosen path, written with `\\` as File:fullPath writes it, or the null string when cancelled, "
        "failed, without zenity, or for a path of 260 bytes or longer."),
    NATIVE(20009, "File:writeInt", "width:INT32, value:INT32, handle:FILE", "", ANY_WINDOW, fileWriteInt,
        "Writes the value's low width bits as an unsigned little-endian number: width 8, 16 or 32 bits (1, 2 or 4 "
        "bytes); any other width (4 too) writes nothing; a handle that names no open file, or a file opened for "
        "reading, writes nothing; a write that fails warns as File:writeString's does, and File:tell has then moved on "
        "by fewer than width / 8 bytes."),
    NATIVE(20010, "File:readInt", "width:INT32, handle:FILE", "INT32", ANY_WINDOW, fileReadInt,
        "Reads an unsigned little-endian number of width bits: 8, 16 or 32 (1, 2 or 4 bytes); any other width (4 too) "
        "reads nothing and gives 0; bytes past the end of the file read as 0; 0 for a handle that names no open file."),
    NATIVE(20011, "File:seek", "offset:INT32, origin:INT32, handle:FILE", "", ANY_WINDOW, fileSeek,
        "Moves to offset bytes from the beginning (origin 1), the end (2) or here (3); another origin, or a handle "
        "that names no open file, is ignored. A position before the beginning leaves the position where it was; one "
        "past the end is taken (a write there fills the gap with zeros). On a file opened by File:openArray origin 2 "
        "counts back from the last byte (offset 0 stands on it, a positive offset moves towards the beginning), and "
        "any position is taken: File:tell gives it (a negative one too) and a read outside the bytes gets none."),
    NATIVE(20012, "File:tell", "handle:FILE", "INT32", ANY_WINDOW, fileTell,
        "The position in the file in bytes, 2147483647 at 2 GiB and beyond (over an array as File:seek says); -1 for "
        "a handle that names no open file, and on a terminal (which File:open opens, but whose reads get nothing)."),
    NATIVE(20013, "File:readBlock", "type:INT32, count:INT32, handle:FILE",
        "BYTE[] or INT32[] or STRING or ARRAY; failing ARRAY", ANY_WINDOW, fileReadBlock,
        "A new array 1..count of what is read from here: type 1 bytes (BYTE[]), 2 INT32 words of 4 bytes (count -1 "
        "reads the whole words left: with fewer than 4 bytes left, an empty array 1..0), 4 a string "
        "of count characters (its zero after the bytes read); count -1 reads the rest of the file as its size gives "
        "it (a file listed with no size, as those under /proc, gives the null array of the type and File:eof stays "
        "0); elements past the end of the file stay 0 (only a block that gets no byte sets File:eof); the null "
        "array of the type for a count below 1, and for count -1 at the end of the file, which sets File:eof; "
        "another type is reported "
        "(\"readBlock() not implemented for type %d\"), and it and a handle that names no open file give the null "
        "ARRAY; a block past the largest array (256 MB, counted in the block's bytes) reads nothing, is reported "
        "(\"Array ... of ... bytes is too large\") and gives the null array of the type."),
    NATIVE(20014, "File:writeBlock", "type:INT32, array:ARRAY, handle:FILE", "", ANY_WINDOW, fileWriteBlock,
        "Writes the bytes of every element of the array, lower bound to upper (a string with its terminating zero); "
        "the type is not read; the null array, a handle that names no open file or a file opened for reading writes "
        "nothing; a write that fails warns as File:writeString's does, and File:tell has then moved on by fewer than "
        "the array's bytes."),
    NATIVE(20015, "File:splitPath", "path:STRING", "STRING, STRING, STRING, STRING", ANY_WINDOW, fileSplitPath,
        "The path's drive (\"c:\"), folder (up to its last `\\` or `/`), name and extension (from the last dot), after "
        "the path's alias is expanded; each empty when missing, and all four for a path that names no file by its "
        "alias or its length."),
    NATIVE(20016, "File:move", "from:STRING, to:STRING", "INT32", ANY_WINDOW, fileMove,
        "Moves or renames the file or folder, never over an existing target and never onto itself: a target that "
        "names the very same file (its own name, also written another way, another hard link of it) is refused "
        "with the reason \"both name the same file\", but a move from one letter case of the name to another (the "
        "lookup that ignores case finds the file under both) renames it so. Where the file system "
        "refuses to rename without replacing, a file is linked under the new name, a folder renamed into an empty "
        "one made for it; what a move killed meanwhile leaves there is cleared or completed by the next move to "
        "the same target: that empty folder goes while it is still the very one the move made, and a file left "
        "under both names loses its old name when it is moved there again (of a file moved across file systems, "
        "the copy under the target's name stays and the original whole, and the same move run again warns that "
        "the target exists). Across file systems it is copied as File:copy copies (a folder with everything below "
        "it, flushed to the disk file by file, or as a whole where the file system is known to write everything "
        "back then) and, once the copy is in place under its name on the disk "
        "(also where the file system never flushes a folder), of the original only what the copy took is removed: "
        "what was added, renamed in or changed meanwhile stays; gives 0 whether it was moved or not, and warns, naming "
        "both paths and the reason, when it was not (\"Directory not empty\" when the copy stands in place but part of "
        "the original stays)."),
    NATIVE(20017, "File:find", "kind:INT32, pattern:STRING", "STRING[]", ANY_WINDOW, fileFind,
        "A new list 1..n of the names (without the folder) of the plain files (kind 1) or the folders (any other kind) "
        "in the pattern's folder that the pattern's * and ? match ignoring case, not searching below it, in no set "
        "order; an empty "
        "list when none match."),
    NATIVE(20018, "File:info", "selector:INT32, path:STRING", "INT32", ANY_WINDOW, fileInfo,
        "Selector 1: the attributes (1 read-only, 2 hidden: a name starting with a dot, 16 a folder, 32 a file); 2: "
        "the modification time in seconds since 1970 (2147483647 for a time after 2038-01-19 03:14:07 UTC, "
        "-2147483648 for one before 1901-12-13 20:45:52 UTC); 3: the size in bytes of a plain file, also while it is "
        "open for writing (2147483647 for 2 GiB and more), 0 for a folder; 0 for a missing path, and for another "
        "selector. The empty path names the current folder."),
    NATIVE(20019, "File:copy", "from:STRING, to:STRING", "INT32", ANY_WINDOW, fileCopy,
        "Copies the file, keeping its times, as \"<to>.part-<random token>\" beside the target (for a name too long "
        "for that, the start of the name, \".part-\", a digest of the whole name, \"-\" and the token), renamed over "
        "it once written and flushed to the disk, the new name too before it returns (what a title killed meanwhile "
        "leaves there, with the \".lock\" file beside it that claimed the name, is removed by the next copy or move "
        "to the same target); never onto the source's own file (its name, also written another way, another hard "
        "link of it, a link to it), which is refused with the reason \"both name the same file\"; 0 on success, 1 on "
        "failure, which warns, naming both paths and the reason."),
    NATIVE(20020, "File:fullPath", "path:STRING", "STRING", ANY_WINDOW, fileFullPath,
        "The path made absolute and plain (aliases expanded, . and .. resolved, written with `\\`); the null string "
        "when it cannot be made, and when it would be 260 bytes or longer."),
    NATIVE(20021, "File:createDirs", "path:STRING", "INT32", ANY_WINDOW, fileCreateDirs,
        "Creates every missing folder along the path: 1 on success, else 0."),
    NATIVE(20022, "File:currentDir", "", "STRING", ANY_WINDOW, fileCurrentDir,
        "The current folder, written with `\\`; the empty string when it cannot be read, and when it is 260 bytes or "
        "longer."),
    NATIVE(20023, "File:removeDir", "path:STRING", "INT32", ANY_WINDOW, fileRemoveDir,
        "Removes the empty folder: 1 when removed, else 0."),
    NATIVE(20024, "File:deleteTree", "path:STRING", "", ANY_WINDOW, fileDeleteTree,
        "Moves the folder with everything below it (or a file, or a symbolic link as the link) to the user's trash. "
        "Left alone: a missing path, the empty path, a path ending in `.` or `..`, the root, the home folder, the "
        "trash, the drives' folders (c: and the mounted drives), the alias roots (`$game\\`, `$user\\`...) and "
        "every folder that holds one of them. From another file system the item is copied "
        "into the trash as File:move copies it, and keeps its \".trashinfo\" once it stands whole there, also when "
        "part of it stays in its place; what a title killed meanwhile leaves there (the partial copy, and the item's "
        "\".trashinfo\" where no item stands under its name) is removed by the next trashing."),
    NATIVE(20025, "File:openArray", "array:ARRAY, sizeInBytes:INT32", "FILE", ANY_WINDOW, fileOpenArray,
        "Opens a read-only file over a copy of the array's first sizeInBytes bytes (at most the bytes it holds) and "
        "gives its handle (a sizeInBytes of 0 or below opens an empty file); 0 for the null array; all ten handles in "
        "use is reported (0)."),
    NATIVE(20026, "File:setAttributes", "selector:INT32, path:STRING, attributes:INT32", "", ANY_WINDOW,
        fileSetAttributes,
        "Selector 1 sets the file's attributes, of which only read-only (1) takes effect: set, nobody may write the "
        "file; clear, its owner may; another selector does nothing."),
    NATIVE(20027, "File:drives", "", "INT32[]", ANY_WINDOW, fileDrives,
        "An array 1..26 of the type of each drive letter's drive (1 removable, 2 fixed, 3 CD-ROM, 4 remote, 5 RAM "
        "disk), 0 for a letter without one: c: is the engine's own folder (2), d: to z: the file systems mounted "
        "(block devices, CD and DVD file systems, network file systems, and RAM disks under /media, /mnt or "
        "/run/media) in the order they were first seen, each keeping its letter while the title runs; no drive is "
        "of an unknown type (-1)."),
    NATIVE(20028, "File:mapDriveByLabel", "volumeLabel:STRING, driveType:INT32, aliasName:STRING", "INT32", ANY_WINDOW,
        fileMapDriveByLabel,
        "Makes the alias name stand for the root of the first drive of the type (1 to 5 as File:drives gives them) "
        "whose volume label is the label, compared ignoring case (a drive without a label, c: among them, has the "
        "empty label): 1 when found, and `$name\\` then names that drive's folder; 0 when none is, for the type -1 "
        "(a drive of no known type: there is none) or another type, and for an alias name of more than 11 "
        "characters or holding `\\`, which no path could name (nothing is registered)."),
};

constexpr char kFileNote[]
    = "Every path the File natives take may begin with an alias that stands for a folder: `$game\\` the title's "
      "folder, `$user\\` the user's own folder of the title (`$user\\notes.txt`), `$userdata\\` the company folder "
      "that holds it. A path names no file when its alias is unknown, when it is 260 bytes or longer (written in "
      "UTF-8, where an accented letter takes two bytes, with its alias and again with it expanded), and when it "
      "starts with `\\\\` (a network share).";

}

void registerFileNatives()
{
    for (auto& file : fileHandleTable)
        file.reset();
    registerNatives(kFileNatives);
    registerFamilyNote(2, kFileNote);
}

const NativeFamily fileNativeFamily = { "File", registerFileNatives, nullptr };
