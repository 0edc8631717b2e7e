// Reading traces. Trace text is a sequence of lines (each scrambled on its own, see
// TraceScrambler.h), ending with CR LF, LF or CR; after unscrambling the first character says
// what the line is:
//
//   #<line number>#<code offset>#<source text>   a trace record (offset -1: no code)
//   $<file name>                                 the source file name
//   @<method name>@<local index>@<variable name> a local variable's name
//   %                                            the end of the trace
//
// Fields are split at "#" or "@"; a run of delimiters counts as one. Any other line, or an empty
// one, ends the trace.
#include "vm/TraceFile.h"

#include "vm/CodeStream.h"
#include "vm/TraceScrambler.h"
#include "vm/VeskoClass.h"

#include <climits>
#include <memory>
#include <string>

namespace {

constexpr int LINE_BUFFER = 1024;
constexpr size_t MAX_FILE_NAME = 259;

// An optional sign and decimal digits after leading white space; 0 without digits; clamped.
int32_t traceNumber(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= INT32_MAX)
            value = value * 10 + (*text - '0');
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The next field up to the delimiter, skipping leading delimiters; null when none is left.
char* nextField(char*& cursor, char delimiter)
{
    while (*cursor == delimiter)
        ++cursor;
    if (!*cursor)
        return nullptr;
    char* field = cursor;
    while (*cursor && *cursor != delimiter)
        ++cursor;
    if (*cursor)
        *cursor++ = 0;
    return field;
}

bool openTrace(CCodeStream* stream, const std::string& name)
{
    return name.size() <= MAX_FILE_NAME && stream->open(name.c_str());
}

} // namespace

int CVeskoClass::readTrace(CCodeStream* stream, CVeskoClass* cls)
{
    cls->traceRecords.clear();
    cls->sourceFileName = "unknown";
    const TraceLineScrambler scrambler(TRACE_KEY);
    char line[LINE_BUFFER];
    for (int lineNumber = 0;; ++lineNumber) {
        if (!stream->readLine(line, sizeof line))
            return 0;
        scrambler.apply(lineNumber, line);
        char* cursor = line + 1;
        switch (line[0]) {
        case '#': {
            char* number = nextField(cursor, '#');
            char* offset = number ? nextField(cursor, '#') : nullptr;
            if (!offset)
                return 1;
            cls->traceRecords.push_back({ traceNumber(number), traceNumber(offset), cursor });
            break;
        }
        case '$':
            cls->sourceFileName = cursor;
            break;
        case '@': {
            char* method = nextField(cursor, '@');
            char* index = method ? nextField(cursor, '@') : nullptr;
            char* variable = index ? nextField(cursor, '@') : nullptr;
            if (!variable)
                return 1;
            cls->variableRecords.push_back({ traceNumber(index), variable, method });
            break;
        }
        case '%':
            return 0;
        default:
            return 1;
        }
    }
}

int loadTraceFile(const char* className, CVeskoClass* cls)
{
    if (!className || !cls)
        return 1;
    std::unique_ptr<CCodeStream> stream = newCodeStream();
    if (!stream)
        return 1;
    std::string name = std::string(className) + ".trace";
    if (openTrace(stream.get(), name) || openTrace(stream.get(), "Trace\\" + name)) {
        CVeskoClass::readTrace(stream.get(), cls);
        stream->close();
    }
    return 1;
}

const std::vector<TraceLine>& CVeskoClass::traceLines()
{
    if (!m_traceLookedUp) {
        m_traceLookedUp = true;
        if (traceRecords.empty())
            loadTraceFile(name.c_str(), this);
    }
    return traceRecords;
}

int CVeskoClass::traceIndexOfOffset(int codeOffset)
{
    traceLines();
    int lastSeen = -1;
    for (size_t i = 0; i < traceRecords.size(); ++i) {
        int32_t offset = traceRecords[i].codeOffset;
        if (offset == -1)
            continue;
        if (offset > codeOffset)
            return lastSeen;
        lastSeen = static_cast<int>(i);
    }
    return lastSeen;
}

const char* CVeskoClass::localVariableName(const char* methodName, int localIndex)
{
    if (!methodName)
        return "";
    for (const VariableRecord& record : variableRecords)
        if (record.localIndex == localIndex && record.methodName == methodName)
            return record.name.c_str();
    return "";
}
