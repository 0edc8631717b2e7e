// The logger: report levels and codes, the 1023-character cut, hooks, the process-wide logger,
// message boxes and their answers, and the log file.
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/SdlMessageBox.h"
#include "foundation/SystemServices.h"
#include "support/RecordingLogger.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Captures every box the logger shows and answers with a chosen code.
struct BoxCapture {
    // The fields are static because the presenter is a plain function with no object to reach. The
    // constructor resets them for each test.
    static inline std::vector<MessageBoxRequest> shown;
    static inline std::vector<std::string> texts;
    static inline std::vector<std::string> labels; // of two-button dialogs
    static inline int answer = ANSWER_OK;

    static int present(const MessageBoxRequest& box)
    {
        shown.push_back(box);
        texts.push_back(box.text);
        // Only requests with labels, the two-button dialogs, carry them. Both labels are recorded
        // in order.
        if (box.labels)
            labels.insert(labels.end(), { box.labels[0], box.labels[1] });
        return answer;
    }
    BoxCapture()
    {
        shown.clear();
        texts.clear();
        labels.clear();
        answer = ANSWER_OK;
        // Installing the capture routes every box the logger shows to present instead of a real
        // display.
        setMessageBoxPresenter(present);
    }
    // Uninstalling on destruction keeps the capture from leaking into later tests.
    ~BoxCapture() { setMessageBoxPresenter(nullptr); }
};

class BoxHookLogger : public RecordingLogger {
public:
    // The returned value gates the box: 0 suppresses it, as the suppression test shows.
    int beforeMessageBox() override
    {
        ++before;
        return allowBoxes;
    }
    void afterMessageBox() override { ++after; }
    int allowBoxes = 1;
    int before = 0;
    int after = 0;
};

// The marker text cannot match any expected file content, so a missing file fails the comparison
// clearly.
std::string readWholeFile(const char* name)
{
    PFileStream* stream = openFile(name, PFileStream::ModeRead);
    if (!stream)
        return "<missing>";
    std::string text(stream->size(), '\0');
    stream->read(text.data(), static_cast<unsigned>(text.size()));
    delete stream;
    return text;
}

TEST(Logger, BaseLoggerUntilAnotherIsInstalled)
{
    PLogger* base = getLogger();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(getLogger(), base);
    {
        // Constructing a RecordingLogger installs it, and destroying it puts the earlier logger
        // back.
        RecordingLogger recording;
        EXPECT_EQ(getLogger(), &recording);
    }
    EXPECT_EQ(getLogger(), base);
}

TEST(Logger, ReportsSetCodeMessageAndCallTheirHook)
{
    struct Case {
        const char* name;
        std::function<int(PLogger&)> report;
        const char* level;
        int code;
    };
    // Forms without a code report -1. Each form must return the code it stored and record exactly
    // one report at its level.
    const Case cases[] = {
        { "fatal", [](PLogger& l) { return l.fatal("disk %s", "gone"); }, "fatal", -1 },
        { "fatalCode", [](PLogger& l) { return l.fatalCode(6, "disk %s", "gone"); }, "fatal", 6 },
        { "error", [](PLogger& l) { return l.error("disk %s", "gone"); }, "error", -1 },
        { "errorCode", [](PLogger& l) { return l.errorCode(5, "disk %s", "gone"); }, "error", 5 },
        { "warning", [](PLogger& l) { return l.warning("disk %s", "gone"); }, "warning", -1 },
        { "warningCode", [](PLogger& l) { return l.warningCode(7, "disk %s", "gone"); }, "warning", 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLogger logger;
        EXPECT_EQ(c.report(logger), c.code);
        EXPECT_EQ(logger.lastCode(), c.code);
        EXPECT_STREQ(logger.lastMessage(), "disk gone");
        ASSERT_EQ(logger.reports.size(), 1u);
        EXPECT_EQ(logger.reports[0].level, c.level);
        EXPECT_EQ(logger.reports[0].code, c.code);
        EXPECT_EQ(logger.reports[0].text, "disk gone");
    }
}

TEST(Logger, ReportReturnsTheCodeAsTheHookLeftIt)
{
    struct Overriding : RecordingLogger {
        // The hook runs before the report returns, so the returned value is the code as the hook
        // left it: 9, not the 5 passed in.
        void onError(int, const char*) override { setCode(9); }
    } logger;
    EXPECT_EQ(logger.errorCode(5, "x"), 9);
}

TEST(Logger, LongTextsAreCutTo1023Characters)
{
    RecordingLogger logger;
    std::string longText(2000, 'y');
    logger.warning("%s", longText.c_str());
    // Of the 2000 characters, only the first 1023 are kept, both in the stored message and in a
    // trace report.
    EXPECT_EQ(std::string(logger.lastMessage()), longText.substr(0, 1023));
    logger.trace("%s", longText.c_str());
    ASSERT_EQ(logger.reports.size(), 2u);
    EXPECT_EQ(logger.reports[0].text, longText.substr(0, 1023));
    EXPECT_EQ(logger.reports[1].text, longText.substr(0, 1023));
}

TEST(Logger, TraceAndSetMessageLeaveTheOtherStateAlone)
{
    RecordingLogger logger;
    logger.errorCode(3, "first");
    // A trace is reported but keeps the last code and message from the earlier errorCode.
    logger.trace("value %d", 42);
    EXPECT_EQ(logger.lastCode(), 3);
    EXPECT_STREQ(logger.lastMessage(), "first");
    ASSERT_EQ(logger.reports.size(), 2u);
    EXPECT_EQ(logger.reports[1].text, "value 42");

    // setMessage is the reverse: it sets code and message but adds no report.
    logger.setMessage(11, "quiet %s", "note");
    EXPECT_EQ(logger.lastCode(), 11);
    EXPECT_STREQ(logger.lastMessage(), "quiet note");
    EXPECT_EQ(logger.reports.size(), 2u);
}

TEST(Logger, BaseHooksWriteToStandardError)
{
    PLogger logger;
    testing::internal::CaptureStderr();
    logger.fatal("one");
    logger.error("two");
    logger.warningCode(4, "three");
    logger.trace("four\n");
    // The base hooks prefix their level; trace writes the text as given, so its newline is its
    // own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FATAL: one\nERROR: two\nWARNING: three\nfour\n");
}

TEST(Logger, MessageBoxTracesTheTextAndShowsAWarningBox)
{
    BoxCapture capture;
    BoxHookLogger logger;
    // %% is formatted to a single percent sign, so the box and the trace both carry "50% done".
    logger.messageBox("Caption", "%d%% done", 50);
    ASSERT_EQ(capture.shown.size(), 1u);
    EXPECT_STREQ(capture.shown[0].caption, "Caption");
    EXPECT_EQ(capture.texts[0], "50% done");
    // A plain message box asks for BOX_OK without the question icon, and runs the before and after
    // hooks once each.
    EXPECT_EQ(capture.shown[0].request, BOX_OK);
    EXPECT_FALSE(capture.shown[0].questionIcon);
    EXPECT_EQ(logger.before, 1);
    EXPECT_EQ(logger.after, 1);
    ASSERT_EQ(logger.reports.size(), 1u);
    EXPECT_EQ(logger.reports[0].level, "trace");
    EXPECT_EQ(logger.reports[0].text, "50% done");
}

TEST(Logger, AskBoxPassesTheRequestAndMapsTheAnswer)
{
    struct Case {
        int answer;
        int expected;
    };
    // Every listed answer passes through unchanged. -1 and the other codes in the table come back
    // as ANSWER_OK.
    const Case cases[] = {
        { ANSWER_ABORT, ANSWER_ABORT },
        { ANSWER_CANCEL, ANSWER_CANCEL },
        { ANSWER_IGNORE, ANSWER_IGNORE },
        { ANSWER_NO, ANSWER_NO },
        { ANSWER_OK, ANSWER_OK },
        { ANSWER_RETRY, ANSWER_RETRY },
        { ANSWER_YES, ANSWER_YES },
        { -1, ANSWER_OK }, // the box was closed without a button
        { 0x406, ANSWER_OK },
        { 0x40e, ANSWER_OK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        BoxCapture capture;
        BoxHookLogger logger;
        capture.answer = c.answer;
        EXPECT_EQ(logger.askBox(BOX_YES_NO, "Question", "Save %s?", "game"), c.expected);
        ASSERT_EQ(capture.shown.size(), 1u);
        EXPECT_EQ(capture.shown[0].request, BOX_YES_NO);
        EXPECT_TRUE(capture.shown[0].questionIcon);
        EXPECT_EQ(capture.texts[0], "Save game?");
        EXPECT_EQ(logger.after, 1);
    }
}

TEST(Logger, SuppressedBoxesShowNothingButStillTrace)
{
    BoxCapture capture;
    BoxHookLogger logger;
    // With boxes refused, nothing is shown and the after hook never runs. Each text is still
    // traced, and askBox answers ANSWER_ABORT.
    logger.allowBoxes = 0;
    logger.messageBox("Caption", "plain");
    EXPECT_EQ(logger.askBox(BOX_OK_CANCEL, "Caption", "question"), ANSWER_ABORT);
    EXPECT_TRUE(capture.shown.empty());
    EXPECT_EQ(logger.before, 2);
    EXPECT_EQ(logger.after, 0);
    ASSERT_EQ(logger.reports.size(), 2u);
    EXPECT_EQ(logger.reports[0].text, "plain");
    EXPECT_EQ(logger.reports[1].text, "question");
}

// The two-button dialog shows the text as it is with the caller's labels, answers with the button
// pressed (the first when nobody can see it) and 0 when the before-box hook refuses it.
TEST(Logger, DialogBoxShowsTheCallersButtonsAndAnswersOneOrTwo)
{
    BoxCapture capture;
    BoxHookLogger logger;
    capture.answer = DIALOG_SECOND;
    // The text is passed unformatted, so "%n%s" arrives exactly as written.
    EXPECT_EQ(logger.dialogBox("Title", "Text %n%s", "First", "Second"), DIALOG_SECOND);
    ASSERT_EQ(capture.shown.size(), 1u);
    EXPECT_EQ(capture.shown[0].request, BOX_DIALOG);
    EXPECT_EQ(capture.texts[0], "Text %n%s");
    EXPECT_STREQ(capture.shown[0].caption, "Title");
    EXPECT_EQ(capture.labels, (std::vector<std::string> { "First", "Second" }));
    EXPECT_EQ(logger.before, 1);
    EXPECT_EQ(logger.after, 1);

    // With no presenter installed, the dialog takes its first button.
    setMessageBoxPresenter(nullptr);
    EXPECT_EQ(logger.dialogBox("Title", "Text", "First", "Second"), DIALOG_FIRST);

    logger.allowBoxes = 0;
    // A refusal from the before hook gives 0, which is neither button.
    EXPECT_EQ(logger.dialogBox("Title", "Text", "First", "Second"), 0);
}

// Sets environment variables (null: unset) for one scope and puts the old values back.
class ScopedEnvironment {
public:
    // The old value is saved before it is changed. A null value unsets the variable.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({ name, old ? old : "", old != nullptr });
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restoring in reverse means a name set twice gets back the value it had before the first
        // set.
        for (auto entry = m_saved.rbegin(); entry != m_saved.rend(); ++entry) {
            if (entry->wasSet)
                setenv(entry->name.c_str(), entry->value.c_str(), 1);
            else
                unsetenv(entry->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name;
        std::string value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

struct DefaultAnswerCase {
    int request;
    int answer;
};
// The default button each request takes when no one can answer. The unknown request 0x999 falls
// back to ANSWER_OK.
const DefaultAnswerCase defaultAnswerCases[] = {
    { BOX_OK, ANSWER_OK },
    { BOX_OK_CANCEL, ANSWER_OK },
    { BOX_RETRY_CANCEL, ANSWER_RETRY },
    { BOX_YES_NO, ANSWER_YES },
    { BOX_ABORT_RETRY_IGNORE, ANSWER_ABORT },
    { BOX_YES_NO_CANCEL, ANSWER_YES },
    { 0x999, ANSWER_OK },
};

// Every box shown by the logger answers with its default button; the presenter writes it to
// standard error (caption and text) or, when shown is false, writes nothing.
void expectHeadlessBoxes(bool shown)
{
    RecordingLogger logger;
    for (const DefaultAnswerCase& c : defaultAnswerCases) {
        SCOPED_TRACE(c.request);
        testing::internal::CaptureStderr();
        EXPECT_EQ(logger.askBox(c.request, "Headless", "Go on?"), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), shown ? "Headless: Go on?\n" : "");
    }
    testing::internal::CaptureStderr();
    // The text goes through "%s", so the percent sign in "100% sure" is not read as a format code.
    logger.messageBox("Note", "%s", "100% sure");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), shown ? "Note: 100% sure\n" : "");
}

// A program that installs no presenter never shows a box, whatever display there is: nobody may
// be there to answer, so the box takes its default button at once.
TEST(Logger, BoxesWithoutAPresenterAreHeadless)
{
    ScopedEnvironment environment;
    environment.set("SDL_VIDEODRIVER", nullptr);
    // DISPLAY is set on purpose: even with a display named, no presenter means no box.
    environment.set("DISPLAY", ":0");
    setMessageBoxPresenter(nullptr);
    expectHeadlessBoxes(true);
}

// The engine's presenter with the dummy video driver (as in every test process): headless too,
// without writing the text a second time (the engine's logger traced it to the terminal).
TEST(Logger, SdlPresenterWithoutADisplayIsHeadless)
{
    ScopedEnvironment environment;
    environment.set("SDL_VIDEODRIVER", "dummy");
    // The dummy driver has no display, so the SDL presenter answers by default and writes nothing.
    environment.set("DISPLAY", ":0");
    setMessageBoxPresenter(sdlMessageBoxPresenter);
    expectHeadlessBoxes(false);
    setMessageBoxPresenter(nullptr);
}

// The engine's presenter shows an SDL box only where one can be seen.
TEST(Logger, SdlPresenterChoosesTheDisplayFromTheEnvironment)
{
    struct Case {
        const char* driver;
        const char* display;
        const char* wayland;
        bool available;
    };
    // A box needs DISPLAY or WAYLAND_DISPLAY to be set. The dummy and offscreen drivers rule it
    // out whatever the variables say, and x11 without DISPLAY is unavailable too.
    const Case cases[] = {
        { nullptr, ":0", nullptr, true },
        { nullptr, nullptr, "wayland-0", true },
        { "x11", ":0", nullptr, true },
        { nullptr, nullptr, nullptr, false },
        { "x11", nullptr, nullptr, false },
        { "dummy", ":0", "wayland-0", false },
        { "offscreen", ":0", nullptr, false },
    };
    // SDL video must not be running, or its driver would decide instead of the environment.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver ? c.driver : "-") + " " + (c.display ? c.display : "-") + " "
            + (c.wayland ? c.wayland : "-"));
        ScopedEnvironment environment;
        environment.set("SDL_VIDEODRIVER", c.driver);
        environment.set("DISPLAY", c.display);
        environment.set("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(messageBoxDisplayAvailable(), c.available);
    }
}

// Once SDL video is up its driver decides, not the environment.
TEST(Logger, SdlPresenterAsksTheRunningVideoDriver)
{
    ScopedEnvironment environment;
    environment.set("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The environment is changed after SDL video starts. The running dummy driver still decides,
    // so the answer stays false.
    environment.set("SDL_VIDEODRIVER", nullptr);
    environment.set("DISPLAY", ":0");
    EXPECT_FALSE(messageBoxDisplayAvailable());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Logger, LogLineFormat)
{
    struct Case {
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    // The format is a two-digit year, month and day, zero-padded and joined by backslashes, then
    // the zero-padded time and the text.
    const Case cases[] = {
        { 2026, 3, 5, 14, 7, 9, "26\\03\\05 14:07:09 started" },
        { 2000, 12, 31, 0, 0, 0, "00\\12\\31 00:00:00 started" },
        { 1999, 1, 1, 23, 59, 59, "99\\01\\01 23:59:59 started" },
    };
    for (const Case& c : cases) {
        std::tm when {};
        // std::tm counts years from 1900 and months from 0.
        when.tm_year = c.year - 1900;
        when.tm_mon = c.month - 1;
        when.tm_mday = c.day;
        when.tm_hour = c.hour;
        when.tm_min = c.minute;
        when.tm_sec = c.second;
        EXPECT_EQ(formatLogLine(when, "started"), c.expected);
    }
}

class LogFile : public testing::Test {
protected:
    void SetUp() override
    {
        // Both files are removed first, so every test starts without a log and reads only its own
        // lines.
        deleteFile(DEFAULT_LOG_FILE);
        deleteFile(testLog);
    }
    // Resetting the log file keeps a test's file choice out of the next test.
    void TearDown() override { logger.setLogFile(nullptr); }

    static constexpr const char* testLog = "c:\\gorvax-logger-test.txt";
    RecordingLogger logger;
};

TEST_F(LogFile, LinesAreAppendedWithTimeStampAndCrLf)
{
    // The log file starts disabled; enableLogFile turns it on.
    EXPECT_FALSE(logger.isLogFileEnabled());
    logger.enableLogFile();
    EXPECT_TRUE(logger.isLogFileEnabled());
    logger.setLogFile(testLog);
    logger.writeLogLine("first %d", 1);
    logger.writeLogLine("%s", "second");
    std::string text = readWholeFile(testLog);
    // Each "\\\\" in the C++ string becomes "\\" in the pattern, which matches one literal
    // backslash. Lines must end in carriage return and line feed.
    EXPECT_THAT(text,
        testing::MatchesRegex("[0-9]{2}\\\\[0-9]{2}\\\\[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} first 1\r\n"
                              "[0-9]{2}\\\\[0-9]{2}\\\\[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} second\r\n"));
    logger.disableLogFile();
    EXPECT_FALSE(logger.isLogFileEnabled());
}

TEST_F(LogFile, LongLinesAreWrittenWholeWithTheirLineEnd)
{
    logger.setLogFile(testLog);
    std::string longText(3000, 'z');
    logger.writeLogLine("%s", longText.c_str());
    std::string text = readWholeFile(testLog);
    // The time stamp "yy\mm\dd hh:mm:ss " is 8 + 1 + 8 + 1 = 18 characters, then the 3000
    // characters, then the 2 of CRLF. So log lines are not cut at 1023 like reports.
    ASSERT_EQ(text.size(), 18 + longText.size() + 2);
    EXPECT_EQ(text.substr(18), longText + "\r\n");
}

TEST_F(LogFile, DefaultFileWhenTheNamedOneCannotBeUsed)
{
    // A path into a folder that does not exist, and null, must both fall back to DEFAULT_LOG_FILE.
    const char* unusable[] = { "c:\\no such folder\\log.txt", nullptr };
    for (const char* path : unusable) {
        // The default file is deleted before each write, so find sees only this line.
        deleteFile(DEFAULT_LOG_FILE);
        logger.setLogFile(path);
        logger.writeLogLine("to the default");
        EXPECT_NE(readWholeFile(DEFAULT_LOG_FILE).find("to the default\r\n"), std::string::npos);
    }
    // A name of 3 + 300 + 4 = 307 characters must also fall back to the default file.
    std::string tooLong = "c:\\" + std::string(300, 'n') + ".txt";
    deleteFile(DEFAULT_LOG_FILE);
    logger.setLogFile(tooLong.c_str());
    logger.writeLogLine("long name");
    EXPECT_NE(readWholeFile(DEFAULT_LOG_FILE).find("long name\r\n"), std::string::npos);
}

TEST_F(LogFile, DeleteLogFile)
{
    logger.setLogFile(testLog);
    logger.writeLogLine("x");
    ASSERT_TRUE(isFile(testLog));
    // Null deletes the log file currently in use.
    EXPECT_TRUE(logger.deleteLogFile(nullptr));
    EXPECT_FALSE(isFile(testLog));

    // Writing after the delete creates the file again. The log is then reset and the file deleted
    // by its name.
    logger.writeLogLine("y");
    logger.setLogFile(nullptr);
    EXPECT_TRUE(logger.deleteLogFile(testLog));
    EXPECT_FALSE(isFile(testLog));
}

TEST(LoggerDeathTest, QuitEndsTheProcessWithTheCode)
{
    // quit ends the process with the code given.
    EXPECT_EXIT(getLogger()->quit(3), testing::ExitedWithCode(3), "");
}

TEST(LoggerDeathTest, VmQuitAsksTheInstalledLogger)
{
    struct QuitWith42 : PLogger {
        // vmQuit reaches the installed logger's quit. The exit status 42 shows it passed 0 as the
        // exit code.
        void quit(int exitCode) override { std::exit(42 + exitCode); }
    };
    EXPECT_EXIT(
        {
            QuitWith42 logger;
            setLogger(&logger);
            vmQuit();
        },
        testing::ExitedWithCode(42), "");
}

}
