// The value stack and its reports.
#include "vm/VeskoStack.h"

#include "vm/ScriptError.h"

#include <cstdarg>
#include <cstdio>

namespace {

CVeskoValue defaultStackEntries[VESKO_STACK_ENTRIES];

}

CVeskoStack vmDefaultStack(defaultStackEntries, VESKO_STACK_ENTRIES);

CVeskoStack::CVeskoStack(CVeskoValue* storage, int count)
    : m_base(storage)
    , m_top(storage)
    , m_limit(storage + (count - 1))
{
}

void CVeskoStack::reportOverflow()
{
    error("Stack overflow");
}

void CVeskoStack::reportUnderflow()
{
    error("Stack underflow");
}

void CVeskoStack::reportWrongType(uint32_t type, uint32_t expectedType)
{
    error("Popped wrong type %s, expected %s", veskoTypeName(type), veskoTypeName(expectedType));
}

void CVeskoStack::error(const char* fmt, ...)
{
    char text[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    if (!fmt || vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    va_end(args);
    scriptError("%s", text);
}

void CVeskoStack::dump()
{
    // Each entry is named by its position from the bottom: a host address would tell the developer
    // nothing and whoever reads the console where the process's memory lies.
    for (const CVeskoValue* entry = m_base; entry < m_top; ++entry)
        scriptTrace("%d: (%s) %s\n", static_cast<int>(entry - m_base), veskoTypeName(entry->type),
            payloadText(entry->type, entry->payload).c_str());
    scriptTrace("Total Stack Entries = %d\n", depth());
}
