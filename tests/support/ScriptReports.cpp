// The recording logger and the front-end-less debugger behind ScriptReports.
#include "support/ScriptReports.h"

#include "engine/HtmlPageWriter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Text longer than SCRIPT_REPORT_SIZE is cut off by vsnprintf; a null format or a formatting error
// gives "". This consumes args, so each caller brackets it with va_start and va_end.
std::string formatted(const char* fmt, va_list args)
{
    char text[SCRIPT_REPORT_SIZE];
    if (!fmt || vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    return text;
}

}

// Keeps the texts for each level and drops the codes.
class ScriptReports::CaptureLogger final : public PLogger {
public:
    void onFatal(int, const char* text) override { fatals.emplace_back(text); }
    void onError(int, const char* text) override { errors.emplace_back(text); }
    void onWarning(int, const char* text) override { warnings.emplace_back(text); }
    void onTrace(const char* text) override { traces.emplace_back(text); }

    std::vector<std::string> fatals;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> traces;
};

// Its warning and print outputs go into the logger's own lists, so warnings() and traces() mix
// debugger output with logger reports, in the order they arrived.
class ScriptReports::CaptureDebugger final : public CVeskoDebugger {
public:
    explicit CaptureDebugger(CaptureLogger& logger)
        : m_logger(logger)
    {
    }

    const char* objectClassName(uint32_t objectHandle) override
    {
        auto found = classNames.find(objectHandle);
        return found == classNames.end() ? "Object" : found->second.c_str();
    }

    const char* stringText(uint32_t arrayHandle) override
    {
        // Null for a handle that is not a live array.
        return isLiveArrayHandle(arrayHandle) ? reinterpret_cast<const char*>(vmArrayElements(arrayHandle)) : nullptr;
    }

    // Without a front-end the debugger's error output returns at once.
    void error(const char*, ...) override { }

    void warning(const char* fmt, ...) override
    {
        va_list args;
        va_start(args, fmt);
        m_logger.warnings.push_back(formatted(fmt, args));
        va_end(args);
    }

    void print(const char* fmt, ...) override
    {
        va_list args;
        va_start(args, fmt);
        m_logger.traces.push_back(formatted(fmt, args));
        va_end(args);
    }

    void registerPage(const char* name, const char* title, int flags, DebugPageHandler handler) override
    {
        pages.add(name, title, flags, handler);
    }

    // Filled only through setObjectClassName.
    std::map<uint32_t, std::string> classNames;
    CDebugPageRegistry pages;

private:
    CaptureLogger& m_logger;
};

// The previous logger and debugger are read in the initializers, before the body replaces them;
// with NONE, m_debugger stays null, so vmDebugger becomes null.
ScriptReports::ScriptReports(Debugger debugger)
    : m_logger(std::make_unique<CaptureLogger>())
    , m_previousLogger(getLogger())
    , m_previousDebugger(vmDebugger)
{
    if (debugger == Debugger::WITHOUT_FRONT_END)
        m_debugger = std::make_unique<CaptureDebugger>(*m_logger);
    setLogger(m_logger.get());
    vmDebugger = m_debugger.get();
    vmErrorFlag = 0;
}

ScriptReports::~ScriptReports()
{
    setLogger(m_previousLogger);
    vmDebugger = m_previousDebugger;
    vmErrorFlag = 0;
}

const std::vector<std::string>& ScriptReports::errors() const
{
    return m_logger->errors;
}

const std::vector<std::string>& ScriptReports::warnings() const
{
    return m_logger->warnings;
}

const std::vector<std::string>& ScriptReports::traces() const
{
    return m_logger->traces;
}

// Joined without separators: "a" and "b\n" give "ab\n".
std::string ScriptReports::traceText() const
{
    std::string text;
    for (const std::string& piece : m_logger->traces)
        text += piece;
    return text;
}

const std::vector<std::string>& ScriptReports::fatals() const
{
    return m_logger->fatals;
}

// Only the captured texts are cleared; class names and pages stay.
void ScriptReports::clear()
{
    m_logger->fatals.clear();
    m_logger->errors.clear();
    m_logger->warnings.clear();
    m_logger->traces.clear();
}

void ScriptReports::setObjectClassName(uint32_t objectHandle, const std::string& name)
{
    if (m_debugger)
        m_debugger->classNames[objectHandle] = name;
}

const CDebugPageRegistry& ScriptReports::pages() const
{
    // A static empty registry, so the returned reference stays valid when there is no debugger.
    static const CDebugPageRegistry none;
    return m_debugger ? m_debugger->pages : none;
}

std::string ScriptReports::page(const std::string& link) const
{
    CHtmlPageWriter writer;
    return pages().open(link, writer) ? writer.html() : std::string();
}
