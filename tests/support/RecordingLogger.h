// A logger for tests: records every hook call instead of writing to standard error, and installs
// itself as the process-wide logger for its lifetime.
#pragma once

#include "foundation/Logger.h"

#include <string>
#include <vector>

class RecordingLogger : public PLogger {
public:
    struct Report {
        std::string level; // "fatal", "error", "warning" or "trace"
        int code;
        std::string text;
    };

    RecordingLogger()
        : m_previous(getLogger())
    {
        setLogger(this);
    }
    ~RecordingLogger() override { setLogger(m_previous); }

    void onFatal(int code, const char* text) override { reports.push_back({ "fatal", code, text }); }
    void onError(int code, const char* text) override { reports.push_back({ "error", code, text }); }
    void onWarning(int code, const char* text) override
    {
        reports.push_back({ "warning", code, text });
    }
    void onTrace(const char* text) override { reports.push_back({ "trace", 0, text }); }

    std::vector<Report> reports;

private:
    PLogger* m_previous;
};
