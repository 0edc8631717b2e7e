// PLogger: reports, message boxes, the log file and the process-wide logger pointer.
#include "foundation/Logger.h"

#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/FormattedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The logger that getLogger hands out. It stays null until setLogger installs one, or until the
// first getLogger call points it at a base PLogger local to that function.
PLogger* installedLogger = nullptr;
// The presenter used by showBox and dialogBox. While it is null, both fall back to
// headlessPresenter, and this is checked again on every box.
MessageBoxPresenter boxPresenter = nullptr;

// The level that report switches on. Any value other than fatal or error reaches the warning hook.
enum Level { LEVEL_FATAL, LEVEL_ERROR, LEVEL_WARNING };

// printf rules into a 1024-character buffer: cut to 1023 characters and always terminated.
void formatInto(char (&buffer)[LOGGER_TEXT_SIZE], const char* fmt, va_list args)
{
    // A null fmt formats the empty string. A negative vsnprintf result leaves the buffer as an
    // empty string rather than whatever was partly written.
    if (vsnprintf(buffer, sizeof buffer, fmt ? fmt : "", args) < 0)
        buffer[0] = '\0';
}

void copyText(char* destination, std::size_t size, const char* text)
{
    // Going through "%s" copies text as it is, cut to size - 1 characters and terminated, so
    // percent signs in it are never read as formats.
    std::snprintf(destination, size, "%s", text);
}

// Read by buttonsOfBox. The first answer of each row is the default that a headless box takes, and
// the first row also stands in for any unknown request. BOX_DIALOG's labels are empty because
// dialogBox supplies its own.
const MessageBoxButtons boxButtons[] = {
    { BOX_OK, 1, { ANSWER_OK }, { "OK" } },
    { BOX_OK_CANCEL, 2, { ANSWER_OK, ANSWER_CANCEL }, { "OK", "Cancel" } },
    { BOX_RETRY_CANCEL, 2, { ANSWER_RETRY, ANSWER_CANCEL }, { "Retry", "Cancel" } },
    { BOX_YES_NO, 2, { ANSWER_YES, ANSWER_NO }, { "Yes", "No" } },
    { BOX_ABORT_RETRY_IGNORE, 3, { ANSWER_ABORT, ANSWER_RETRY, ANSWER_IGNORE },
        { "Abort", "Retry", "Ignore" } },
    { BOX_YES_NO_CANCEL, 3, { ANSWER_YES, ANSWER_NO, ANSWER_CANCEL }, { "Yes", "No", "Cancel" } },
    { BOX_DIALOG, 2, { DIALOG_FIRST, DIALOG_SECOND }, { "", "" } },
};

bool isAnswer(int code)
{
    // This relies on the ANSWER_ codes being the contiguous range 0x407 to 0x40d. DIALOG_FIRST
    // (1), DIALOG_SECOND (2) and error values all fail the test.
    return code >= ANSWER_ABORT && code <= ANSWER_YES;
}

}

PLogger::PLogger()
    : m_message {}
    , m_code(0)
    , m_logPath {}
    , m_logEnabled(false)
{
    // The default path is set here so writeLogLine has a target before any setLogFile call.
    copyText(m_logPath, sizeof m_logPath, DEFAULT_LOG_FILE);
}

// The shared body of the six report methods. The message and code are stored before the hook runs,
// so a hook can read lastCode and lastMessage. m_code is read again after the hook, so a hook that
// calls setCode changes what the caller gets back.
int PLogger::report(int level, int code, const char* fmt, va_list args)
{
    char text[LOGGER_TEXT_SIZE];
    formatInto(text, fmt, args);
    m_code = code;
    copyText(m_message, sizeof m_message, text);
    switch (level) {
    case LEVEL_FATAL:
        onFatal(code, text);
        break;
    case LEVEL_ERROR:
        onError(code, text);
        break;
    default:
        onWarning(code, text);
        break;
    }
    return m_code;
}

// This must be a method's whole body, since it declares args and result and returns. The forms
// without a code pass -1.
#define GORVAX_REPORT(level, code)                   \
    va_list args;                                    \
    va_start(args, fmt);                             \
    int result = report(level, code, fmt, args);     \
    va_end(args);                                    \
    return result

int PLogger::fatal(const char* fmt, ...) { GORVAX_REPORT(LEVEL_FATAL, -1); }
int PLogger::fatalCode(int code, const char* fmt, ...) { GORVAX_REPORT(LEVEL_FATAL, code); }
int PLogger::error(const char* fmt, ...) { GORVAX_REPORT(LEVEL_ERROR, -1); }
int PLogger::errorCode(int code, const char* fmt, ...) { GORVAX_REPORT(LEVEL_ERROR, code); }
int PLogger::warning(const char* fmt, ...) { GORVAX_REPORT(LEVEL_WARNING, -1); }
int PLogger::warningCode(int code, const char* fmt, ...) { GORVAX_REPORT(LEVEL_WARNING, code); }

#undef GORVAX_REPORT

// Unlike the reports, trace leaves m_code and m_message untouched.
void PLogger::trace(const char* fmt, ...)
{
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatInto(text, fmt, args);
    va_end(args);
    onTrace(text);
}

// The base hooks ignore the code. The text is already formatted, so it is printed through "%s".
void PLogger::onFatal(int, const char* text) { std::fprintf(stderr, "FATAL: %s\n", text); }
void PLogger::onError(int, const char* text) { std::fprintf(stderr, "ERROR: %s\n", text); }
void PLogger::onWarning(int, const char* text) { std::fprintf(stderr, "WARNING: %s\n", text); }
// No line end is added here, so the trace text must carry its own.
void PLogger::onTrace(const char* text) { std::fputs(text, stderr); }

int PLogger::lastCode() { return m_code; }
const char* PLogger::lastMessage() { return m_message; }

// This stores a message and code directly and calls no hook, so nothing is printed.
void PLogger::setMessage(int code, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    formatInto(m_message, fmt, args);
    va_end(args);
    m_code = code;
}

void PLogger::setCode(int code) { m_code = code; }

// The base always lets the box show; a derived logger returns 0 to suppress it.
int PLogger::beforeMessageBox() { return 1; }
void PLogger::afterMessageBox() { }

int PLogger::showBox(int request, bool question, const char* caption, const char* text)
{
    // labels is null because the BOX_ requests take their fixed labels from boxButtons.
    MessageBoxRequest box { caption ? caption : "", text, request, question, nullptr };
    return (boxPresenter ? boxPresenter : headlessPresenter)(box);
}

void PLogger::messageBox(const char* caption, const char* fmt, ...)
{
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatInto(text, fmt, args);
    va_end(args);
    // The text is traced through the installed logger, which may be a different object than this,
    // and before the suppression check. So it reaches the trace output even when no box appears.
    getLogger()->trace("%s", text);
    if (!beforeMessageBox())
        return;
    // An OK box has nothing to decide, so the presenter's answer is discarded.
    showBox(BOX_OK, false, caption, text);
    afterMessageBox();
}

// SDL boxes take UTF-8 either way, so the wide form is the same box.
void PLogger::messageBoxW(const char* caption, const char* fmt, ...)
{
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatInto(text, fmt, args);
    va_end(args);
    // Passing "%s" keeps percent signs in the already formatted text from being formatted a second
    // time.
    messageBox(caption, "%s", text);
}

int PLogger::askBox(int request, const char* caption, const char* fmt, ...)
{
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatInto(text, fmt, args);
    va_end(args);
    getLogger()->trace("%s", text);
    if (!beforeMessageBox())
        return ANSWER_ABORT;
    int answer = showBox(request, true, caption, text);
    afterMessageBox();
    // Presenter results outside the ANSWER_ range, such as 1 or -1, are returned as ANSWER_OK.
    return isAnswer(answer) ? answer : ANSWER_OK;
}

int PLogger::dialogBox(const char* caption, const char* text, const char* firstButton, const char* secondButton)
{
    char shown[LOGGER_TEXT_SIZE];
    // The text is copied rather than formatted, so a percent sign shows literally.
    copyText(shown, sizeof shown, text ? text : "");
    getLogger()->trace("%s", shown);
    if (!beforeMessageBox())
        return 0;
    const char* labels[2] = { firstButton ? firstButton : "", secondButton ? secondButton : "" };
    MessageBoxRequest box { caption ? caption : "", shown, BOX_DIALOG, false, labels };
    // This bypasses showBox, because that has no way to pass the caller's labels.
    const int answer = (boxPresenter ? boxPresenter : headlessPresenter)(box);
    afterMessageBox();
    // Any answer other than DIALOG_SECOND counts as the first button, including errors and
    // headless's DIALOG_FIRST.
    return answer == DIALOG_SECOND ? DIALOG_SECOND : DIALOG_FIRST;
}

void PLogger::quit(int exitCode) { std::exit(exitCode); }

// A path that does not fit is not cut into another name: the log goes to the default file.
void PLogger::setLogFile(const char* path)
{
    // The path must leave room for the terminator: a 259-character path fits, while a
    // 260-character one falls back to the default.
    if (!path || std::strlen(path) >= sizeof m_logPath)
        path = DEFAULT_LOG_FILE;
    copyText(m_logPath, sizeof m_logPath, path);
}

void PLogger::enableLogFile() { m_logEnabled = true; }
void PLogger::disableLogFile() { m_logEnabled = false; }
bool PLogger::isLogFileEnabled() const { return m_logEnabled; }

// A null path deletes the file that setLogFile chose.
bool PLogger::deleteLogFile(const char* path) { return deleteFile(path ? path : m_logPath); }

// The file is opened, appended to and closed for every line, so it is complete after each one.
// The line is written whole, however long the text.
void PLogger::writeLogLine(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // formatTextV returns a std::string, so this line is not limited to LOGGER_TEXT_SIZE.
    std::string text = formatTextV(fmt, args);
    va_end(args);
    PFileStream* stream = openFile(m_logPath, PFileStream::ModeUpdate);
    // If the chosen path cannot be opened, the default file is tried. If both fail, the line is
    // dropped with no report.
    if (!stream)
        stream = openFile(DEFAULT_LOG_FILE, PFileStream::ModeUpdate);
    if (!stream)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Positioning at the end makes the line follow the ones already in the file.
    stream->seekEnd();
    stream->printf("%s\n", formatLogLine(local, text.c_str()).c_str());
    delete stream;
}

std::string formatLogLine(const std::tm& when, const char* text)
{
    char stamp[64];
    // tm_year counts from 1900, and the double modulo keeps the result in 0..99 even when it is
    // negative: 124 gives 24, and -1 gives 99. tm_mon counts from 0, so 0 prints as 01.
    std::snprintf(stamp, sizeof stamp, "%02d\\%02d\\%02d %02d:%02d:%02d ",
        (when.tm_year % 100 + 100) % 100, when.tm_mon + 1, when.tm_mday, when.tm_hour,
        when.tm_min, when.tm_sec);
    return std::string(stamp) + (text ? text : "");
}

PLogger* getLogger()
{
    if (!installedLogger) {
        // This is built on the first call with no installed logger. The pointer then stays on it
        // until setLogger replaces it.
        static PLogger baseLogger;
        installedLogger = &baseLogger;
    }
    return installedLogger;
}

// Null makes the next getLogger fall back to the base logger.
void setLogger(PLogger* logger) { installedLogger = logger; }

void warningKeepingCode(const char* fmt, ...)
{
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatInto(text, fmt, args);
    va_end(args);
    PLogger* logger = getLogger();
    // warning stores -1 as the code, so the earlier code is saved and put back afterwards; the
    // message is still replaced.
    const int earlierCode = logger->lastCode();
    logger->warning("%s", text);
    logger->setCode(earlierCode);
}

void setMessageBoxPresenter(MessageBoxPresenter presenter) { boxPresenter = presenter; }

int headlessPresenter(const MessageBoxRequest& box)
{
    std::fprintf(stderr, "%s: %s\n", box.caption, box.text);
    // The box takes its first button, for example ANSWER_YES for BOX_YES_NO or DIALOG_FIRST for
    // BOX_DIALOG.
    return defaultAnswerOf(box.request);
}

const MessageBoxButtons& buttonsOfBox(int request)
{
    // This is a linear search of the seven rows, and an unknown request gets the OK row.
    for (const MessageBoxButtons& buttons : boxButtons)
        if (buttons.request == request)
            return buttons;
    return boxButtons[0];
}

int defaultAnswerOf(int request) { return buttonsOfBox(request).answers[0]; }
