// The process-wide reporting service: fatal errors, errors, warnings and trace text, the message
// boxes that ask the user, the program's exit and the optional time-stamped log file.
//
// PLogger is a base with one output hook per level. The base hooks write to standard error (the
// debugger output of this platform); the application object derives from it and is installed with
// setLogger at the very start. Until then getLogger hands out a base PLogger made on first use.
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

#define GORVAX_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// Question-box requests (askBox) and the answer codes of every box.
enum : int {
    BOX_OK = 0x401,
    BOX_OK_CANCEL = 0x402,
    BOX_RETRY_CANCEL = 0x403,
    BOX_YES_NO = 0x404,
    BOX_ABORT_RETRY_IGNORE = 0x405,
    BOX_YES_NO_CANCEL = 0x406,

    ANSWER_ABORT = 0x407, // also: the box was suppressed by beforeMessageBox
    ANSWER_CANCEL = 0x408,
    ANSWER_IGNORE = 0x409,
    ANSWER_NO = 0x40a,
    ANSWER_OK = 0x40b, // also: any other result of the box
    ANSWER_RETRY = 0x40c,
    ANSWER_YES = 0x40d,

    // The two-button dialog (dialogBox): its buttons carry the caller's labels and answer 1 and 2.
    BOX_DIALOG = 0x410,
    DIALOG_FIRST = 1,
    DIALOG_SECOND = 2,
};

// Texts are formatted into buffers of this size: at most 1023 characters and the terminator.
constexpr int LOGGER_TEXT_SIZE = 1024;
constexpr int LOGGER_PATH_SIZE = 260;
constexpr const char* DEFAULT_LOG_FILE = "c:\\logfile.txt";

class PLogger {
public:
    PLogger();
    virtual ~PLogger() = default;
    PLogger(const PLogger&) = delete;
    PLogger& operator=(const PLogger&) = delete;

    // Reports: format, record code and message, call the level's hook, return the code field.
    virtual int fatal(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    virtual int fatalCode(int code, const char* fmt, ...) GORVAX_PRINTF(3, 4);
    virtual int error(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    virtual int errorCode(int code, const char* fmt, ...) GORVAX_PRINTF(3, 4);
    virtual int warning(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    virtual int warningCode(int code, const char* fmt, ...) GORVAX_PRINTF(3, 4);
    virtual void trace(const char* fmt, ...) GORVAX_PRINTF(2, 3);

    // Output hooks; the base ones write "FATAL: %s", "ERROR: %s", "WARNING: %s" and the trace text
    // to standard error.
    virtual void onFatal(int code, const char* text);
    virtual void onError(int code, const char* text);
    virtual void onWarning(int code, const char* text);
    virtual void onTrace(const char* text);

    virtual int lastCode();
    virtual const char* lastMessage();
    virtual void setMessage(int code, const char* fmt, ...) GORVAX_PRINTF(3, 4);
    virtual void setCode(int code);

    // Box hooks: beforeMessageBox returning 0 suppresses the box.
    virtual int beforeMessageBox();
    virtual void afterMessageBox();
    virtual void messageBox(const char* caption, const char* fmt, ...) GORVAX_PRINTF(3, 4);
    virtual int askBox(int request, const char* caption, const char* fmt, ...) GORVAX_PRINTF(4, 5);
    // A box with the text and two buttons labelled by the caller: DIALOG_FIRST or DIALOG_SECOND
    // for the button pressed (headless: the first), 0 when beforeMessageBox suppressed it. The
    // text is shown as it is (not a format), cut to 1023 characters.
    virtual int dialogBox(const char* caption, const char* text, const char* firstButton,
        const char* secondButton);
    virtual void messageBoxW(const char* caption, const char* fmt, ...) GORVAX_PRINTF(3, 4);

    // Ends the process with exitCode.
    virtual void quit(int exitCode);

    virtual void setLogFile(const char* path);
    virtual void enableLogFile();
    virtual bool deleteLogFile(const char* path);
    virtual void writeLogLine(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    virtual void disableLogFile();
    bool isLogFileEnabled() const;

private:
    int report(int level, int code, const char* fmt, va_list args);
    int showBox(int request, bool question, const char* caption, const char* text);

    char m_message[LOGGER_TEXT_SIZE];
    int m_code;
    char m_logPath[LOGGER_PATH_SIZE];
    bool m_logEnabled;
};

PLogger* getLogger();
void setLogger(PLogger* logger);

// A warning of the process-wide logger that leaves its last code as it was, for reports that do
// not count among the failures that keep a title's unboot()V from running (a machine without
// sound, a library's own messages about damaged data).
void warningKeepingCode(const char* fmt, ...) GORVAX_PRINTF(1, 2);

// One line of the log file for the given local time, without its line end (written as CR LF):
// "%02d\%02d\%02d %02d:%02d:%02d %s" with the year's last two digits, month, day, time and text.
std::string formatLogLine(const std::tm& when, const char* text);

// What a message box shows. request is one of the BOX_ codes; the presenter answers with one of
// the ANSWER_ codes, or for BOX_DIALOG with DIALOG_FIRST or DIALOG_SECOND.
struct MessageBoxRequest {
    const char* caption;
    const char* text;
    int request;
    bool questionIcon;
    // The labels of BOX_DIALOG's two buttons; null for the other boxes, whose labels are fixed.
    const char* const* labels;
};
using MessageBoxPresenter = int (*)(const MessageBoxRequest& box);

// Replaces the presenter of every box (tests capture the requests here); null restores the
// standard one, headlessPresenter. The engine installs sdlMessageBoxPresenter at its start.
void setMessageBoxPresenter(MessageBoxPresenter presenter);

// The presenter for a box that nobody can see: the text goes to standard error (it has been
// traced already) and the box takes its default button, so a headless run never blocks.
int headlessPresenter(const MessageBoxRequest& box);

// The buttons of a box request, in the order they are shown: their answers and labels. Only the
// six BOX_ requests are defined; anything else is an OK box.
struct MessageBoxButtons {
    int request;
    int count;
    int answers[3];
    const char* labels[3];
};
const MessageBoxButtons& buttonsOfBox(int request);

// The answer of a box that nobody can see: its first button.
int defaultAnswerOf(int request);
