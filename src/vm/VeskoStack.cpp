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

void CVeskoStack::push(uint32_t type, uint32_t payload)
{
    // The push that would reach the limit is refused: nothing is written there or beyond.
    if (m_top + 1 >= m_limit) {
        error("Stack overflow");
        return;
    }
    *m_top++ = CVeskoValue { type, payload };
}

CVeskoValue CVeskoStack::pop()
{
    if (m_top == m_base) {
        error("Stack underflow");
        return CVeskoValue { 0, 0 };
    }
    return *--m_top;
}

uint32_t CVeskoStack::popTyped(uint32_t expectedType)
{
    if (m_top == m_base) {
        error("Stack underflow");
        return 0;
    }
    CVeskoValue value = *--m_top;
    if (value.payload != 0 && value.type != expectedType && expectedType != VESKO_ANY && value.type != VESKO_ANY)
        error("Popped wrong type %s, expected %s", veskoTypeName(value.type), veskoTypeName(expectedType));
    return value.payload;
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
    for (const CVeskoValue* entry = m_base; entry < m_top; ++entry)
        scriptTrace("%llu: (%s) %d\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(entry)),
            veskoTypeName(entry->type), static_cast<int32_t>(entry->payload));
    scriptTrace("Total Stack Entries = %d\n", depth());
}
