// Type names and value texts.
#include "vm/VeskoValue.h"

#include "foundation/FormattedText.h"
#include "foundation/HtmlText.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/debug/DebugPageWriter.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Rows: base types 0..10, then "UNKNOWN"; columns: plain, "[]", "[][]".
const char* const typeNames[12][3] = {
    { "NONE", "NONE[]", "NONE[][]" },
    { "INT1", "INT1[]", "INT1[][]" },
    { "INT2", "INT2[]", "INT2[][]" },
    { "INT4", "INT4[]", "INT4[][]" },
    { "BYTE", "BYTE[]", "BYTE[][]" },
    { "CHAR", "CHAR[]", "CHAR[][]" },
    { "INT16", "INT16[]", "INT16[][]" },
    { "INT32", "INT32[]", "INT32[][]" },
    { "FLOAT", "FLOAT[]", "FLOAT[][]" },
    { "OBJECT", "OBJECT[]", "OBJECT[][]" },
    { "STRUCT", "STRUCT[]", "STRUCT[][]" },
    { "UNKNOWN", "UNKNOWN[]", "UNKNOWN[][]" },
};

constexpr int VALUE_TEXT_SIZE = 1024;
// Characters of a string's text shown in a value text.
constexpr int SHOWN_STRING_CHARACTERS = 49;

char valueTextBuffer[VALUE_TEXT_SIZE];

enum class HandleKind { ARRAY, OBJECT, CLASS };

// The kind of live handle a payload names, if any.
std::optional<HandleKind> handleKindOf(uint32_t payload)
{
    if (vmIsClass(payload))
        return HandleKind::CLASS;
    if (isLiveArrayHandle(payload))
        return HandleKind::ARRAY;
    if (vmIsObject(payload))
        return HandleKind::OBJECT;
    return std::nullopt;
}

// A handle as "%d", or in HTML form (non-zero) as a link to its debugger page.
void formatHandle(char (&text)[64], HandleKind kind, uint32_t handle, bool html)
{
    int32_t value = static_cast<int32_t>(handle);
    if (!html || handle == 0) {
        std::snprintf(text, sizeof text, "%d", value);
        return;
    }
    const char* page = kind == HandleKind::ARRAY ? "arrays" : kind == HandleKind::OBJECT ? "objects" : "classes";
    std::snprintf(text, sizeof text, "<a href='vesko://%s(1,%d)'>%d</a>", page, value, value);
}

// At most 49 characters of text (never more than the array holds), '<', '>' and '&' escaped in
// HTML form; the limit is tested before each character, so an escape can end at 53.
void copyShownText(char (&shown)[64], const char* text, int64_t available, bool html)
{
    int written = 0;
    for (int64_t i = 0; i < available && text[i] && written < SHOWN_STRING_CHARACTERS; ++i) {
        char c = text[i];
        if (html && (c == '<' || c == '>')) {
            std::memcpy(shown + written, c == '<' ? "&lt" : "&gt", 3);
            written += 3;
        } else if (html && c == '&') {
            std::memcpy(shown + written, "&amp;", 5);
            written += 5;
        } else {
            shown[written++] = c;
        }
    }
    shown[written] = '\0';
}

// The elements from text to the end of the array's storage, when text lies in a live array.
int64_t charactersAvailable(uint32_t handle, const char* text)
{
    if (!isLiveArrayHandle(handle))
        return INT64_MAX;
    CVeskoArray* array = vmArrayPtr(handle);
    const char* first = reinterpret_cast<const char*>(array->elements());
    int64_t bytes = array->elementCount() * array->elementSize();
    if (!first || text < first || text > first + bytes)
        return INT64_MAX;
    return first + bytes - text;
}

const char* debuggerText(CVeskoValue value, bool html)
{
    char* out = valueTextBuffer;
    const char* name = veskoTypeName(value.type);
    uint32_t base = veskoBaseType(value.type);
    char handleText[64];
    if (base == VESKO_CHAR) {
        formatHandle(handleText, HandleKind::ARRAY, value.payload, html);
        bool string = (value.type & VESKO_ARRAY_BIT) && !(value.type & VESKO_2D_BIT);
        const char* text = string ? vmDebugger->stringText(value.payload) : nullptr;
        if (text) {
            char shown[64];
            copyShownText(shown, text, charactersAvailable(value.payload, text), html);
            std::snprintf(out, VALUE_TEXT_SIZE, "(%s) %s \"%s\"", name, handleText, shown);
        } else {
            std::snprintf(out, VALUE_TEXT_SIZE, "(%s) %s", name, handleText);
        }
        return out;
    }
    const char* objectClass = vmDebugger->objectClassName(value.payload);
    if (!objectClass)
        objectClass = "Object";
    // A class name comes from a class file: in HTML form it is text, never markup.
    const std::string escapedClass = html ? htmlEscaped(objectClass) : std::string();
    const char* className = html ? escapedClass.c_str() : objectClass;
    if (value.type & VESKO_ARRAY_BIT) {
        formatHandle(handleText, HandleKind::ARRAY, value.payload, html);
        std::snprintf(out, VALUE_TEXT_SIZE, (value.type & VESKO_2D_BIT) ? "(%s[][]) %s" : "(%s[]) %s",
            className, handleText);
    } else if (value.type & VESKO_2D_BIT) {
        formatHandle(handleText, HandleKind::ARRAY, value.payload, html);
        std::snprintf(out, VALUE_TEXT_SIZE, "(%s[]) %s", className, handleText);
    } else {
        formatHandle(handleText, HandleKind::OBJECT, value.payload, html);
        std::snprintf(out, VALUE_TEXT_SIZE, "(%s) %s", className, handleText);
    }
    return out;
}

}

const char* veskoTypeName(uint32_t type)
{
    uint32_t base = veskoBaseType(type);
    int row = base <= VESKO_STRUCT ? static_cast<int>(base) : 11;
    int column = ((type & VESKO_ARRAY_BIT) ? 1 : 0) + ((type & VESKO_2D_BIT) ? 1 : 0);
    return typeNames[row][column];
}

std::string payloadText(uint32_t type, uint32_t payload)
{
    if (veskoHoldsFloat(type))
        return formatText("%f", static_cast<double>(floatOfPayload(payload)));
    return std::to_string(static_cast<int32_t>(payload));
}

const char* valueText(CVeskoValue value, bool html)
{
    uint32_t base = veskoBaseType(value.type);
    if (vmDebugger && (base == VESKO_CHAR || base == VESKO_OBJECT))
        return debuggerText(value, html);

    char* out = valueTextBuffer;
    const char* name = veskoTypeName(value.type);
    // A float is a number whatever its bits; any other payload that names a live class, array or
    // object is shown as that handle.
    const std::optional<HandleKind> kind = veskoHoldsFloat(value.type) ? std::nullopt : handleKindOf(value.payload);
    if (kind) {
        char handleText[64];
        formatHandle(handleText, *kind, value.payload, html);
        std::snprintf(out, VALUE_TEXT_SIZE, "(%s) %s", name, handleText);
    } else {
        std::snprintf(out, VALUE_TEXT_SIZE, "(%s) %s", name, payloadText(value.type, value.payload).c_str());
    }
    return out;
}

void writeValueText(CVeskoValue value, CDebugPageWriter* writer)
{
    if (writer)
        writer->printf("%s", valueText(value, true));
}
