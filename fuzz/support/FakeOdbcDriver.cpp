// The fake driver manager. Handles are numbers, never memory: a call on a handle that is not live
// aborts. Each statement remembers its bound columns and the current row's values, which the
// fetch writes into the bound buffers and SQLGetData hands out in pieces, restarting at a value's
// first byte for a column read afresh.
#include "support/FakeOdbcDriver.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/OdbcLibrary.h"

namespace {

// Every answer the fake gives is read from the front of this cursor. Once size reaches 0, each
// read yields 0, so calls keep answering (success, zero counts) after the input runs out.
struct Source {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // An empty source returns 0 without moving, so half() and word() on an exhausted input also
    // give 0.
    uint8_t byte() { return size ? (--size, *data++) : 0; }
    uint16_t half() { return uint16_t(byte() | byte() << 8); }
    uint64_t word()
    {
        uint64_t value = 0;
        // Little-endian: the first byte read lands in bits 0–7 and the eighth in bits 56–63.
        for (int i = 0; i < 8; ++i)
            value |= uint64_t(byte()) << (8 * i);
        return value;
    }
    // A text: a length byte, then either the bytes or (high bit set) one byte repeated up to 32 KiB.
    std::string text()
    {
        // With the high bit set, the count is the low seven bits times 256 plus one more byte, so
        // it is at most 32767. For example, 0x81 gives between 256 and 511 copies of the repeated
        // byte.
        const uint8_t length = byte();
        if (length & 0x80)
            return std::string(size_t(length & 0x7F) << 8 | byte(), char(byte()));
        std::string bytes;
        // A plain text stops early when the input ends, so it can be shorter than its length byte
        // said.
        for (uint8_t i = 0; i < length && size; ++i)
            bytes.push_back(char(byte()));
        return bytes;
    }
};

// This one cursor is shared by every handle and call, and feedFakeOdbcDriver replaces it.
Source input;

// Result codes: mostly success, then every code a driver may give, then any 16-bit value.
SQLRETURN answer()
{
    // There are ten entries, four of them SQL_SUCCESS, so a table pick succeeds plainly four times
    // in ten.
    static const SQLRETURN kCodes[] = { SQL_SUCCESS, SQL_SUCCESS, SQL_SUCCESS, SQL_SUCCESS, SQL_SUCCESS_WITH_INFO,
        SQL_ERROR, SQL_NO_DATA, SQL_INVALID_HANDLE, SQL_STILL_EXECUTING, SQL_NEED_DATA };
    const uint8_t choice = input.byte();
    // Choices 0–239 index the table modulo 10. For example, 5 gives SQL_ERROR and 0 (also what an
    // exhausted input gives) gives SQL_SUCCESS. The top 16 values read a raw 16-bit code.
    if (choice < 0xF0)
        return kCodes[choice % (sizeof kCodes / sizeof kCodes[0])];
    return SQLRETURN(input.half());
}

// A length a driver reports beside what it wrote: the truth, or (rarely) anything.
SQLLEN reportedLength(SQLLEN truth)
{
    static const SQLLEN kLies[] = { SQL_NO_TOTAL, SQL_NULL_DATA, -5, 0, 1, INT32_MAX, INT64_MAX, INT64_MIN };
    const uint8_t choice = input.byte();
    // Choices 0–223 keep the true length. Choices 224–247 pick from kLies modulo 8, so 224 gives
    // SQL_NO_TOTAL. Choices 248–255 read any 64-bit value.
    if (choice < 0xE0)
        return truth;
    if (choice < 0xF8)
        return kLies[choice % (sizeof kLies / sizeof kLies[0])];
    return SQLLEN(input.word());
}

// Copies text into a caller's buffer of capacity bytes, cut and zero-ended as a driver does.
void copyOut(const std::string& text, size_t from, void* buffer, SQLLEN capacity)
{
    if (!buffer || capacity <= 0)
        return;
    // n is the rest of the text from `from`, limited to capacity − 1, so the terminator always
    // fits. For example, "abcdef" from 2 into capacity 3 gives "cd" and a zero. A from past the
    // end gives an empty string.
    const size_t n = std::min(text.size() - std::min(from, text.size()), size_t(capacity - 1));
    std::memcpy(buffer, text.data() + std::min(from, text.size()), n);
    static_cast<char*>(buffer)[n] = '\0';
}

// This is what a successful SQLBindCol recorded for a column; SQLFetch writes through it.
struct Binding {
    SQLPOINTER buffer = nullptr;
    SQLLEN capacity = 0;
    SQLLEN* indicator = nullptr;
};

// This is one column's value in the current row, drawn from the input the first time the column is
// touched after an execute or fetch.
struct Value {
    bool null = false;
    std::string text;
    size_t readUpTo = 0; // what SQLGetData has handed out
    // This marks that a read has happened, so an empty text answers once with SQL_SUCCESS and then
    // with SQL_NO_DATA.
    bool started = false;
};

struct Statement {
    std::map<SQLUSMALLINT, Binding> bindings;
    std::map<SQLUSMALLINT, Value> row;
    // A value of 0 means no column has been read since the last fetch.
    SQLUSMALLINT lastColumnRead = 0;
};

enum class Kind { Environment, Connection, Statement };

struct Handle {
    Kind kind;
    Statement statement;
};

// Handles are keyed by numbers counting up from 0x1000 and never reused, so a freed handle stays
// dead and any later call on it aborts.
std::map<uintptr_t, Handle> handles;
uintptr_t nextHandle = 0x1000;

// An unknown handle prints the call's name and aborts, so the fuzzer reports it as a crash rather
// than carrying on.
Handle& live(SQLHANDLE handle, const char* call)
{
    auto found = handles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles.end()) {
        std::fprintf(stderr, "%s on a handle that is not live: %p\n", call, handle);
        std::abort();
    }
    return found->second;
}

Value& valueOf(Statement& statement, SQLUSMALLINT column)
{
    auto found = statement.row.find(column);
    if (found == statement.row.end()) {
        Value value;
        // The low three bits being 0 makes the value null, one time in eight. Later calls in the
        // same row return the stored value, so SQLFetch and SQLGetData agree.
        value.null = (input.byte() & 7) == 0;
        if (!value.null)
            value.text = input.text();
        found = statement.row.emplace(column, std::move(value)).first;
    }
    return found->second;
}

}

void feedFakeOdbcDriver(const uint8_t* data, size_t size)
{
    // Only the input is replaced; live handles, bindings and rows carry over to the next bytes.
    input = { data, size };
}

uint8_t fakeOdbcByte()
{
    return input.byte();
}

bool fakeOdbcInputLeft()
{
    return input.size != 0;
}

int liveFakeOdbcHandles()
{
    return int(std::count_if(
        handles.begin(), handles.end(), [](const auto& entry) { return entry.second.kind != Kind::Environment; }));
}

// The functions of the list, named as unixODBC's but not in its place: the table hands them out.
namespace fakeOdbc {

// An environment needs no parent, and any other type needs a live one. Any type other than ENV or
// DBC becomes a statement.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* made)
{
    if (type != SQL_HANDLE_ENV)
        live(parent, "SQLAllocHandle");
    *made = SQL_NULL_HANDLE;
    const SQLRETURN rc = answer();
    // *made is already null, so a failed allocation hands back a null handle and creates nothing.
    if (!SQL_SUCCEEDED(rc))
        return rc;
    const uintptr_t number = nextHandle++;
    handles[number] = Handle { type == SQL_HANDLE_ENV ? Kind::Environment
            : type == SQL_HANDLE_DBC                  ? Kind::Connection
                                                      : Kind::Statement,
        {} };
    *made = reinterpret_cast<SQLHANDLE>(number);
    return rc;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE handle)
{
    // This consumes no input and always succeeds; handles made under this one stay live.
    live(handle, "SQLFreeHandle");
    handles.erase(reinterpret_cast<uintptr_t>(handle));
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV environment, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    live(environment, "SQLSetEnvAttr");
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR* completed,
    SQLSMALLINT capacity, SQLSMALLINT* completedLength, SQLUSMALLINT)
{
    live(connection, "SQLDriverConnect");
    // The fixed string is 11 characters, so the reported length is the full length even when
    // capacity cut the copy.
    copyOut("DRIVER=Fake", 0, completed, capacity);
    if (completedLength)
        *completedLength = 11;
    return answer();
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT, SQLPOINTER value, SQLSMALLINT, SQLSMALLINT*)
{
    live(connection, "SQLGetInfo");
    // One byte chooses: low two bits nonzero (three times in four) reports all three SQLGetData
    // extensions, otherwise none.
    const SQLUINTEGER extensions = (input.byte() & 3) ? SQL_GD_BOUND | SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER : 0;
    std::memcpy(value, &extensions, sizeof extensions);
    return answer();
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection)
{
    live(connection, "SQLDisconnect");
    return answer();
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR*, SQLINTEGER)
{
    Statement& state = live(statement, "SQLExecDirect").statement;
    // Clearing the row makes the next result draw fresh values; bindings survive the execute.
    state.row.clear();
    return answer();
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT statement)
{
    live(statement, "SQLCancel");
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT statement, SQLLEN* rows)
{
    live(statement, "SQLRowCount");
    static const SQLLEN kCounts[] = { 0, 1, 2, -1, INT32_MAX, SQLLEN(INT32_MAX) + 1, INT64_MAX, INT64_MIN };
    const uint8_t choice = input.byte();
    *rows = choice < 0xF0 ? kCounts[choice % (sizeof kCounts / sizeof kCounts[0])] : SQLLEN(input.word());
    return answer();
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* columns)
{
    live(statement, "SQLNumResultCols");
    const uint8_t choice = input.byte();
    // A few columns mostly; now and then any count, the negative ones included.
    *columns = choice < 0xF0 ? SQLSMALLINT(choice % 9) : SQLSMALLINT(input.half());
    return answer();
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT, SQLCHAR* name, SQLSMALLINT capacity,
    SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize, SQLSMALLINT* digits, SQLSMALLINT* nullable)
{
    live(statement, "SQLDescribeCol");
    static const SQLSMALLINT kTypes[] = { SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR,
        SQL_WLONGVARCHAR, SQL_DECIMAL, SQL_NUMERIC, SQL_SMALLINT, SQL_INTEGER, SQL_REAL, SQL_FLOAT, SQL_DOUBLE, SQL_BIT,
        SQL_TINYINT, SQL_BIGINT, SQL_LONGVARBINARY, SQL_VARBINARY, SQL_BINARY, SQL_TYPE_DATE, SQL_TYPE_TIME,
        SQL_TYPE_TIMESTAMP, SQL_GUID, 9, 10, 11 };
    static const SQLULEN kSizes[] = { 0, 1, 10, 255, 8191, 8192, 32767, 32768, 65535, 1073741823, 2147483647,
        4294967295u, SQLULEN(-1) };
    // Reads happen in a fixed order: name text, the length beside it, type byte, size byte, then
    // the result code.
    const std::string text = input.text();
    copyOut(text, 0, name, capacity);
    if (nameLength)
        *nameLength = SQLSMALLINT(reportedLength(SQLLEN(text.size())));
    const uint8_t type = input.byte();
    *dataType = type < 0xF0 ? kTypes[type % (sizeof kTypes / sizeof kTypes[0])] : SQLSMALLINT(input.half());
    const uint8_t size = input.byte();
    *columnSize = size < 0xF0 ? kSizes[size % (sizeof kSizes / sizeof kSizes[0])] : SQLULEN(input.word());
    *digits = 0;
    *nullable = SQL_NULLABLE;
    return answer();
}

SQLRETURN SQL_API SQLBindCol(
    SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER buffer, SQLLEN capacity, SQLLEN* indicator)
{
    Statement& state = live(statement, "SQLBindCol").statement;
    const SQLRETURN rc = answer();
    // A rebind of the same column replaces the old binding, and a failed bind keeps it.
    if (SQL_SUCCEEDED(rc))
        state.bindings[column] = { buffer, capacity, indicator };
    return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option)
{
    Statement& state = live(statement, "SQLFreeStmt").statement;
    // Only SQL_UNBIND acts; every other option leaves the bindings in place.
    if (option == SQL_UNBIND)
        state.bindings.clear();
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT statement)
{
    Statement& state = live(statement, "SQLFetch").statement;
    // The old row is dropped before the result code is read, so even a failed fetch leaves no
    // values from the previous row.
    state.row.clear();
    state.lastColumnRead = 0;
    const SQLRETURN rc = answer();
    if (!SQL_SUCCEEDED(rc))
        return rc;
    // Columns are filled in ascending number (std::map order), each drawing its value on first
    // use. A null column sets only the indicator and leaves the buffer as it was.
    for (auto& [column, binding] : state.bindings) {
        const Value& value = valueOf(state, column);
        if (value.null) {
            if (binding.indicator)
                *binding.indicator = SQL_NULL_DATA;
            continue;
        }
        copyOut(value.text, 0, binding.buffer, binding.capacity);
        if (binding.indicator)
            *binding.indicator = reportedLength(SQLLEN(value.text.size()));
    }
    return rc;
}

SQLRETURN SQL_API SQLGetData(
    SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER buffer, SQLLEN capacity, SQLLEN* indicator)
{
    Statement& state = live(statement, "SQLGetData").statement;
    Value& value = valueOf(state, column);
    // Switching to column B and back to A restarts A at byte 0, but A keeps the same value, since
    // the row is kept until the next fetch.
    if (column != state.lastColumnRead) {
        // A column read afresh starts again at its first byte.
        value.readUpTo = 0;
        value.started = false;
        state.lastColumnRead = column;
    }
    const uint8_t choice = input.byte();
    // Choices 240–255 return a result code without writing anything or advancing the value.
    if (choice >= 0xF0)
        return answer();
    if (value.null) {
        *indicator = SQL_NULL_DATA;
        return SQL_SUCCESS;
    }
    if (value.started && value.readUpTo >= value.text.size())
        return SQL_NO_DATA;
    const size_t left = value.text.size() - value.readUpTo;
    copyOut(value.text, value.readUpTo, buffer, capacity);
    *indicator = reportedLength(SQLLEN(left));
    value.started = true;
    // For "hello" with capacity 3, the calls hand out "he" then "ll" with SUCCESS_WITH_INFO, then
    // "o" with SUCCESS, then SQL_NO_DATA. A capacity of 0 or less hands out nothing, so the
    // position stays put.
    const size_t handed = capacity > 0 ? std::min(left, size_t(capacity - 1)) : 0;
    value.readUpTo += handed;
    return handed < left ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT, SQLCHAR* state, SQLINTEGER* native,
    SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* messageLength)
{
    // A null handle is answered before the live check, so it never aborts.
    if (handle == SQL_NULL_HANDLE)
        return SQL_INVALID_HANDLE;
    live(handle, "SQLGetDiagRec");
    // One time in four there is no diagnostic record, and nothing is written.
    if ((input.byte() & 3) == 0)
        return SQL_NO_DATA;
    static const char* const kStates[] = { "08S01", "57014", "01004", "42000", "HY000", "01000" };
    const uint8_t choice = input.byte();
    if (choice < 0xF0) {
        // The copy of 6 bytes includes the zero, so the caller's state buffer must hold 6.
        std::memcpy(state, kStates[choice % (sizeof kStates / sizeof kStates[0])], 6);
    } else {
        for (int i = 0; i < 5; ++i)
            state[i] = SQLCHAR(input.byte());
        state[5] = '\0';
    }
    *native = SQLINTEGER(input.word());
    const std::string text = input.text();
    copyOut(text, 0, message, capacity);
    if (messageLength)
        *messageLength = SQLSMALLINT(reportedLength(SQLLEN(text.size())));
    return answer();
}

}

const OdbcFunctions* fakeOdbcFunctions()
{
    // Built once, in the order ODBC_FUNCTIONS lists the names; the pointer stays valid for the
    // whole process.
    static const OdbcFunctions table = {
#define FAKE_ODBC_FUNCTION(name) fakeOdbc::name,
        ODBC_FUNCTIONS(FAKE_ODBC_FUNCTION)
#undef FAKE_ODBC_FUNCTION
    };
    return &table;
}
