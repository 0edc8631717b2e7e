// The start-up sequence: the application object, the title's name and bound archive, the command
// line, the single instance, the engine object with its path roots and settings, the fixed heap,
// the plug-in, the asset store, the scripts and the window, then the message loop.
#include "shell/StartUp.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "assets/AssetErrors.h"
#include "assets/FixedHeap.h"
#include "assets/PanFormat.h"
#include "db/CancellableCall.h"
#include "engine/WindowSystem.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/LastError.h"
#include "foundation/Logger.h"
#include "foundation/MessagePump.h"
#include "foundation/ModalHelpers.h"
#include "foundation/PathMapping.h"
#include "foundation/RegistryKey.h"
#include "foundation/SdlMessageBox.h"
#include "foundation/SystemServices.h"
#include "foundation/UserFolders.h"
#include "host/EngineServices.h"
#include "host/ImportPath.h"
#include "host/KeyCodes.h"
#include "render/DisplayErrors.h"
#include "shell/Application.h"
#include "shell/CommandLineHelp.h"
#include "shell/Engine.h"
#include "shell/HeadlessVideo.h"
#include "shell/IniSettings.h"
#include "shell/Plugin.h"
#include "shell/QuitSignal.h"
#include "shell/SingleInstance.h"
#include "vm/ClassTable.h"
#include "vm/ScriptErrorPlace.h"

namespace {

constexpr int kIconResourceId = 101;
// The -L switch writes a rule of this many dashes as the log file's first start-up line.
constexpr size_t kLogRuleLength = 51;

// Copies text into a buffer of size characters, cut to size - 1.
void copyCut(char* buffer, size_t size, const char* text)
{
    // size must be at least 1; longer text is cut, so "abcdef" into a buffer of 4 becomes "abc",
    // and memmove also allows text that overlaps the buffer.
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memmove(buffer, text, length);
    buffer[length] = '\0';
}

// Where a script error happened, on a line of its own on standard error, whoever shows the error.
void writeScriptErrorPlace(const std::string& place)
{
    std::fprintf(stderr, "%s\n", place.c_str());
}

void setCompanyName(const char* name)
{
    // A name that fails the folder-name check is dropped, and the earlier company name stays.
    if (isPlainPathComponent(name))
        copyCut(shellState.companyName, sizeof shellState.companyName, name);
}

// The next word at the cursor, cut off with a zero; the cursor moves past the blank after it, and
// rest receives that position, or null at the end of the line.
char* takeWord(char*& cursor, char*& rest)
{
    // Example: with the cursor at "  ab cd", this returns "ab" and leaves both cursor and rest at
    // "cd"; with "ab" alone, rest becomes null.
    while (*cursor == ' ')
        ++cursor;
    if (!*cursor)
        return nullptr;
    char* word = cursor;
    while (*cursor && *cursor != ' ')
        ++cursor;
    // The blank after the word is overwritten with the terminator, which is why the caller's
    // buffer must be writable.
    if (*cursor) {
        *cursor++ = '\0';
        rest = cursor;
    } else {
        rest = nullptr;
    }
    return word;
}

void setArguments(const char* firstPart, const char* rest)
{
    // The two parts always join with one blank: ("Level2", "x y") gives "Level2 x y", ("", "x y")
    // gives " x y", and a null rest leaves a trailing blank.
    std::string text = std::string(firstPart) + " " + (rest ? rest : "");
    copyCut(shellState.argumentString, sizeof shellState.argumentString, text.c_str());
}

std::string realExecutablePath()
{
    char buffer[PATH_MAX];
    // One byte stays free for the terminator written below; a longer path is cut to the buffer.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    buffer[length] = '\0';
    return buffer;
}

// The executable as it was started: argv[0] made absolute (a title started through a symbolic
// link keeps the link's folder and name); the real file when argv[0] names no folder.
std::string startedExecutablePath(const char* argv0, const std::string& realPath)
{
    // With no slash in argv[0] there is no folder to resolve it against, so the real file stands
    // in.
    if (!argv0 || !std::strchr(argv0, '/'))
        return realPath;
    if (argv0[0] == '/')
        return std::filesystem::path(argv0).lexically_normal().string();
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder))
        return realPath;
    // A relative argv[0] is joined to the current folder: "./bin/../Title" from "/home/u" becomes
    // "/home/u/Title" by lexical normalising, with no link resolved.
    return (std::filesystem::path(folder) / argv0).lexically_normal().string();
}

// The file name without folder and extension.
std::string baseNameOf(const std::string& hostPath)
{
    const size_t slash = hostPath.rfind('/');
    std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    // dot > 0 keeps a leading dot: "/a/.rc" stays ".rc", while "/a/Title.x86.bin" becomes
    // "Title.x86".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// The folder of an engine path with its trailing "\"; empty when it holds only a name.
std::string folderOf(const char* enginePath)
{
    // Engine paths use backslashes: "c:\games\Title" gives "c:\games\".
    const char* slash = std::strrchr(enginePath, '\\');
    return slash ? std::string(enginePath, size_t(slash - enginePath + 1)) : std::string();
}

void probeBoundArchive(const char* enginePath)
{
    PFileStream stream;
    if (!stream.open(enginePath, PFileStream::ModeRead))
        return;
    // The trailer is the last 8 bytes, a 32-bit magic then a 32-bit offset; a shorter file cannot
    // carry one.
    if (stream.size() >= 8) {
        stream.seek(-8, PFileStream::SeekEnd);
        if (stream.readInt(32) == kPanBoundMagic && !stream.eof()) {
            const uint32_t offset = stream.readInt(32);
            // The offset is kept only when both reads stayed inside the file; winMain treats zero
            // as no bound archive.
            if (!stream.eof())
                shellState.boundArchiveOffset = offset;
        }
    }
    stream.close();
}

void readRegistryCompany()
{
    if (!shellState.appName[0])
        return;
    std::string keyPath = std::string("Pelorin\\") + shellState.appName;
    // Existence is checked before the open so that a key that was missing before a successful open
    // is recorded as this start's, and removeWhatThisStartCreated can drop it again while it is
    // empty.
    const bool existed = PRegistryKey::existsInLocalMachine(keyPath.c_str());
    PRegistryKey key;
    if (!key.openLocalMachine(keyPath.c_str()))
        return;
    if (!existed)
        shellState.createdCompanyKey = keyPath;
    // A Company value replaces the company name only when it passes the folder-name check; -c,
    // parsed later, can override it.
    const char* value = key.getString("", "Company", nullptr);
    if (value)
        setCompanyName(value);
}

void registerRoot(const char* alias, const std::string& folder, const char* logFormat, bool create)
{
    addPathAlias(alias, folder.c_str());
    // Only folders that were missing before createDirectories are recorded, so a folder that
    // already held a user's data is never listed for removal.
    if (create) {
        if (!isDirectory(folder.c_str()))
            shellState.createdUserFolders.push_back(folder);
        createDirectories(folder.c_str());
    }
    logStartUpLine(logFormat, folder.c_str());
}

void registerPathRoots()
{
    // With -a and no -i, the GORVAXIMPORTPATH environment variable supplies the import root; in
    // normal mode no import alias is registered.
    if (!shellState.normalMode && !getImportPath()) {
        if (const char* importPath = std::getenv("GORVAXIMPORTPATH"))
            setImportPath(importPath);
        if (const char* importPath = getImportPath())
            addPathAlias("import", importPath);
    }

    // gameDirectory still holds the executable's engine path here, copied before -p could change
    // exePath, so the game root is the executable's folder.
    const std::string game = folderOf(shellState.gameDirectory);
    copyCut(shellState.gameDirectory, sizeof shellState.gameDirectory, game.c_str());
    registerRoot("game", game, "Setting game path: %s", false);

    // userdata is registered before user, so the created list runs parent then child; company "My
    // Co" and app "Title" give "...\My Co\" and then "...\My Co\Title\".
    std::string user = toEnginePath(userDataFolder()) + "\\" + shellState.companyName + "\\";
    registerRoot("userdata", user, "Setting userdata path: %s", true);
    user += std::string(shellState.appName) + "\\";
    registerRoot("user", user, "Setting user path: %s", true);

    // The system root is a fixed engine path, registered without creating anything.
    copyCut(shellState.windowsDirectory, sizeof shellState.windowsDirectory, "c:\\windows\\");
    registerRoot("system", shellState.windowsDirectory, "Setting system path: %s", false);
}

void setUpFixedHeap(CEngine& engine)
{
    const int size = engine.config.getInt("General", "FixedHeapSize", 0);
    const int handles = engine.config.getInt("General", "FixedHeapHandles", 400);
    // FixedHeapSize defaults to 0, so no fixed heap exists unless the settings give a positive
    // size; a non-positive handle count also skips it.
    if (size <= 0 || handles <= 0)
        return;
    CFixedHeap* heap = CFixedHeap::create(handles, unsigned(size));
    if (!heap)
        return;
    // The lump controller gets the heap only once it is created, with its purge callback already
    // set.
    heap->purgeCallback = fixedHeapPurgeCallback;
    engine.lumpController.fixedHeap = heap;
}

}

bool startFoundItsTitle()
{
    // Before winMain fills firstClassName, the application name stands in.
    const char* firstClass = shellState.firstClassName ? shellState.firstClassName : shellState.appName;
    return findLoadedClass(firstClass) != 0;
}

void removeWhatThisStartCreated()
{
    // Walked newest first, so a child folder is removed before its parent; rmdir only removes
    // empty folders and leaves any that gained files.
    for (auto folder = shellState.createdUserFolders.rbegin(); folder != shellState.createdUserFolders.rend();
         ++folder) {
        std::string host;
        if (toHostPath(folder->c_str(), host))
            rmdir(host.c_str());
    }
    shellState.createdUserFolders.clear();
    if (!shellState.createdCompanyKey.empty()) {
        PRegistryKey key;
        if (key.openLocalMachine(shellState.createdCompanyKey.c_str()))
            key.removeIfEmpty();
        shellState.createdCompanyKey.clear();
    }
}

bool isPlainPathComponent(const char* text)
{
    // "." and ".." would name the current or parent folder rather than a new one.
    if (!text || !*text || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0)
        return false;
    for (const char* at = text; *at; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        // Bytes from 0x80 up pass, so names in a multibyte encoding are accepted.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    // The name must stay below kShellPathSize, so it fits a buffer of that size together with its
    // terminator.
    return std::strlen(text) < size_t(kShellPathSize);
}

void logStartUpLine(const char* fmt, ...)
{
    PLogger* logger = getLogger();
    if (!logger->isLogFileEnabled())
        return;
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    // Text longer than the buffer is cut; passing it through "%s" keeps percent signs in the
    // result from being read as formats again.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    logger->writeLogLine("%s", text);
}

void parseCommandLine(char* tail)
{
    // Set by -p: the next plain word then becomes the first class even in normal mode.
    bool classWord = false;
    // Set when an unknown switch starts the argument string in normal mode; parsing ends there.
    bool argumentsTaken = false;
    char* cursor = tail;
    char* rest = nullptr;
    while (char* word = takeWord(cursor, rest)) {
        if (word[0] == '-') {
            // Only the second character counts, so "-debug" acts like "-d", and "-" alone meets
            // the terminator and falls to the default branch.
            switch (word[1]) {
            case '?':
            case 'H':
            case 'h':
                break;
            case 'L':
                getLogger()->enableLogFile();
                logStartUpLine("%s", std::string(kLogRuleLength, '-').c_str());
                break;
            case 'a':
                shellState.normalMode = false;
                break;
            case 'b':
                shellState.breakAtStart = true;
                shellState.debugMode = true;
                break;
            case 'c':
                // -c takes the next word as the company; underscores stand for blanks, so "-c
                // My_Co" gives "My Co".
                if (char* name = takeWord(cursor, rest)) {
                    for (char* at = name; *at; ++at) {
                        if (*at == '_')
                            *at = ' ';
                    }
                    setCompanyName(name);
                }
                break;
            case 'd':
                shellState.debugMode = true;
                break;
            case 'f':
                shellState.forceDirectDraw = true;
                break;
            case 'i':
                setImportPath(takeWord(cursor, rest));
                break;
            case 'm':
                shellState.multipleInstances = true;
                break;
            case 'n':
                shellState.soundEnabled = false;
                break;
            case 'p':
                classWord = true;
                break;
            case 'w':
                shellState.forceGdi = true;
                shellState.forceDirectDraw = false;
                break;
            default:
                // In -a mode unknown switches are skipped; in normal mode the switch and
                // everything after it become the arguments, e.g. "-x 5" gives "-x 5".
                argumentsTaken = shellState.normalMode;
                if (argumentsTaken)
                    setArguments(word, rest);
                break;
            }
            if (argumentsTaken)
                break;
            continue;
        }
        // The first plain word ends the loop: with -a or -p it names the first class and only the
        // rest become arguments; otherwise it heads the arguments.
        if (!shellState.normalMode || classWord) {
            shellState.firstClassName = word;
            setArguments("", rest);
        } else {
            setArguments(word, rest);
        }
        break;
    }
    // Blanks become 0xFF bytes, so "-p Level2 x y" leaves the argument string as 0xFF, x, 0xFF, y.
    for (char* at = shellState.argumentString; *at; ++at) {
        if (*at == ' ')
            *at = '\xFF';
    }
}

int winMain(int argc, char** argv)
{
    // Two paths are kept: the started one, which may be a symbolic link, names the title, while
    // the real file is probed for a bound archive.
    const std::string realExecutable = realExecutablePath();
    const std::string started = startedExecutablePath(argc > 0 ? argv[0] : nullptr, realExecutable);
    // Help and version are answered before any other state is set up, using the started name.
    if (answerHelpOrVersion(argc, argv, baseNameOf(started).c_str()))
        return 0;
    chooseHeadlessVideo();

    setMessageBoxPresenter(sdlMessageBoxPresenter);
    setScriptErrorPlaceHook(writeScriptErrorPlace);
    CApplication* application = new CApplication();
    setLogger(application);
    // A quit signal while a message box or a file dialog keeps the main thread waiting closes it,
    // and the title goes on as after the box's default answer (a cancelled dialog) to its quit;
    // boxes and dialogs after it are not shown. One while a statement keeps the main thread
    // waiting cancels the statement; one that comes between statements cancels the next before it
    // starts, and every later one until the quit begins, so a script that runs statement after
    // statement still reaches it at once.
    installQuitSignalHandlers([] {
        // Runs on the watcher's thread, not in the signal handler, so it may call what a handler
        // could not.
        endModalHelpers();
        cancelDatabaseCall();
    });
    setQuitCheck(quitSignalled);
    setDatabaseCancelCheck(quitSignalled);

    copyCut(shellState.exePath, sizeof shellState.exePath, toEnginePath(started).c_str());
    copyCut(shellState.appName, sizeof shellState.appName, baseNameOf(started).c_str());
    // gameDirectory starts as the full executable engine path; registerPathRoots later cuts it
    // down to the folder.
    copyCut(shellState.gameDirectory, sizeof shellState.gameDirectory, shellState.exePath);
    copyCut(shellState.boundArchivePath, sizeof shellState.boundArchivePath, toEnginePath(realExecutable).c_str());

    probeBoundArchive(shellState.boundArchivePath);
    buildKeyCodeTable();
    setModuleInstance(nullptr);
    setIconResourceId(kIconResourceId);
    registerErrorTextProvider(displayErrorText);
    registerErrorTextProvider(assetErrorText);
    registerErrorTextProvider(engineErrorText);
    // Read before the command line, so a -c company name replaces the registry's.
    readRegistryCompany();

    // argv[1] onwards are rejoined with single blanks, so an argument that holds blanks splits
    // into several words here.
    std::string tail;
    for (int i = 1; i < argc; ++i)
        tail += (i > 1 ? " " : "") + std::string(argv[i]);
    // Copied into a writable buffer because parsing cuts words in place; firstClassName and the
    // engine's first class point into it, so it lives until winMain returns, past the message
    // loop.
    std::unique_ptr<char[]> tailText(new char[tail.size() + 1]);
    std::memcpy(tailText.get(), tail.c_str(), tail.size() + 1);
    parseCommandLine(tailText.get());

    // Checked after parsing, since -m skips it, and before the engine exists, so a refused start
    // creates no engine or user folders.
    if (!shellState.multipleInstances && !acquireSingleInstance()) {
        logStartUpLine("Exiting due to other instance running.");
        std::fputs("Exiting due to other instance running.\n", stderr);
        application->quit(0);
        return 0;
    }

    if (!shellState.firstClassName) {
        shellState.firstClassName = shellState.appName;
    } else {
        // With a first class, the application name and exePath both become that class name, so
        // programDirectory below comes out empty.
        copyCut(shellState.appName, sizeof shellState.appName, shellState.firstClassName);
        copyCut(shellState.exePath, sizeof shellState.exePath, shellState.appName);
    }
    copyCut(shellState.programDirectory, sizeof shellState.programDirectory, folderOf(shellState.exePath).c_str());
    logStartUpLine("Creating app %s (%s)", shellState.appName, shellState.exePath);

    // Both a successful createInstance and a present engine are needed; otherwise the start ends
    // with status 0 through the application's quit.
    if (!createInstance(shellState.appName) || !getEngine()) {
        application->quit(0);
        return 0;
    }
    CEngine& engine = *getEngine();
    engine.breakAtStart = shellState.breakAtStart;
    engine.debug = shellState.debugMode;
    engine.normalMode = shellState.normalMode;

    registerPathRoots();

    logStartUpLine("Loading .ini files");
    loadIniFiles();
    logStartUpLine("Done Loading .ini files");

    setUpFixedHeap(engine);
    // Loaded after the .ini files, since drave in their [debug] section turns the plug-in on as -d
    // or -b do.
    if (shellState.debugMode || engine.config.getBool("debug", "drave", false)) {
        logStartUpLine("Loading drave");
        engine.debugSink = loadDravePlugin(shellState.programDirectory);
        logStartUpLine("Done loading drave");
    }

    engine.firstClass = shellState.firstClassName;
    engine.arguments = shellState.argumentString;
    logStartUpLine("Set first class: %s(%s)", engine.firstClass, engine.arguments);
    // The bound archive opens only after the engine's own open, and only when the probe found a
    // nonzero offset.
    engine.open();
    if (shellState.boundArchiveOffset != 0)
        engine.openBoundPan(shellState.boundArchivePath, shellState.boundArchiveOffset);
    engine.createVesko(engine.normalMode);

    // A script run by createVesko may already have opened the window; otherwise the settings size
    // it, 800 by 600 by default.
    if (!isWindowOpened()) {
        const int width = engine.config.getInt("Video", "DisplayWidth", 800);
        const int height = engine.config.getInt("Video", "DisplayHeight", 600);
        logStartUpLine("Initing Window System %d, %d", width, height);
        // x and y of -1 let the window system centre the window outside debug mode, and device 0
        // leaves the choice to the flags and settings.
        initWindowSystem(-1, -1, width, height, 0);
    }

    logStartUpLine("Entering Message Loop");
    runMessageLoop(*application);
    // Every path out of winMain after the logger is set goes through the application's quit.
    application->quit(0);
    return 0;
}
