// The database connection over unixODBC (64-bit SQLLEN and SQLULEN), loaded by the first open
// (OdbcLibrary.h).
//
// Rows are fetched into one text buffer per column, bound with SQL_C_CHAR and sized from the
// column's type and reported size (ColumnBufferSize.h), each with its own length indicator. A
// value that did not fit its buffer (the indicator says so, or SQL_NO_TOTAL) is read again whole
// with repeated SQLGetData calls, which restart at the value's first byte. Drivers that cannot
// read a bound column so (no SQL_GD_BOUND) get no bound columns: every value is read whole.
//
// The calls that wait for the server (executing, fetching, reading a value) are marked as the one
// a quit signal cancels (CancellableCall.h). Once a quit is under way such a call is not made at
// all: it fails at once with SQL state HY008, ODBC's state for a cancelled call.
#include "db/DatabaseConnection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "db/CancellableCall.h"
#include "db/ColumnBufferSize.h"
#include "db/OdbcEnvironment.h"
#include "db/OdbcLibrary.h"

namespace {

// The longest value taken from a driver; a longer one ends the result with an error.
constexpr SQLLEN kLongestValue = SQLLEN(64) << 20;
// What one SQLGetData call asks for at least when the value's length is not known.
constexpr SQLLEN kSmallestPiece = 1024;

SQLHSTMT statementOf(void* handle)
{
    return static_cast<SQLHSTMT>(handle);
}

SQLHDBC connectionOf(void* handle)
{
    return static_cast<SQLHDBC>(handle);
}

// The driver's answer to driverCall, a call on statement that may wait for the server, made as the
// call a quit signal cancels; nothing when the cancel came before it and it was not made.
template <typename DriverCall>
std::optional<SQLRETURN> runCancellable(SQLHSTMT statement, DriverCall driverCall)
{
    const CancellableCall call(statement);
    if (call.refused())
        return std::nullopt;
    return driverCall();
}

int32_t clampedCount(SQLLEN count)
{
    return count > INT32_MAX ? INT32_MAX : count < -1 ? -1 : int32_t(count);
}

std::string lowerCaseName(const SQLCHAR* name, SQLSMALLINT length)
{
    std::string text(reinterpret_cast<const char*>(name), size_t(std::max<SQLSMALLINT>(length, 0)));
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

}

struct PDatabaseConnection::ResultColumns {
    // Every column's buffer, one after the other (empty when nothing is bound).
    std::vector<char> buffers;
    std::vector<size_t> offsets;
    std::vector<SQLLEN> sizes;
    std::vector<SQLLEN> indicators;
    // Values read whole, per column.
    std::vector<std::string> wholeValues;
    std::vector<std::string_view> row;
};

PDatabaseConnection::PDatabaseConnection() noexcept = default;

PDatabaseConnection::~PDatabaseConnection()
{
    close();
}

bool PDatabaseConnection::open(int32_t id, const char* connectionString, const char* nullValue)
{
    close();
    const bool loaded = loadOdbc();
    if (loaded && !odbcEnvironment())
        odbcEnvironmentInit();
    if (loaded && !odbcEnvironment())
        return false;
    m_id = id;
    m_state = kDatabaseIdle;
    m_columnCount = 0;
    m_rowCount = 0;
    setNullValue(nullValue);
    clearDiagnostics();

    if (!loaded) {
        m_message = std::string("PDatabaseConnection::Open - Error unable to load ") + kOdbcLibraryName + ".";
        m_state = kDatabaseBroken;
        return false;
    }

    SQLHDBC connection = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(odbc().SQLAllocHandle(SQL_HANDLE_DBC, static_cast<SQLHENV>(odbcEnvironment()), &connection))) {
        m_message = "PDatabaseConnection::Open - Error unable to allocate DBC handle.";
        m_state = kDatabaseBroken;
        return false;
    }
    SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString ? connectionString : ""));
    const SQLRETURN rc
        = odbc().SQLDriverConnect(connection, nullptr, text, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        readDiagnostics(SQL_HANDLE_DBC, connection, false);
        odbc().SQLFreeHandle(SQL_HANDLE_DBC, connection);
        m_state = kDatabaseBroken;
        return false;
    }
    m_connection = connection;
    if (rc == SQL_SUCCESS_WITH_INFO)
        connectionDiagnostics();
    SQLUINTEGER extensions = 0;
    m_bindColumns
        = SQL_SUCCEEDED(odbc().SQLGetInfo(connection, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr))
        && (extensions & SQL_GD_BOUND) != 0;
    return true;
}

void PDatabaseConnection::close()
{
    endStatement();
    m_columnNames.clear();
    m_columnCount = 0;
    m_nullValue.reset();
    if (m_connection) {
        odbc().SQLDisconnect(connectionOf(m_connection));
        odbc().SQLFreeHandle(SQL_HANDLE_DBC, connectionOf(m_connection));
        m_connection = nullptr;
    }
}

int32_t PDatabaseConnection::execute(const char* sql)
{
    endStatement();
    m_columnCount = 0;
    m_columnNames.clear();
    if (!connected())
        return -1;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(odbc().SQLAllocHandle(SQL_HANDLE_STMT, connectionOf(m_connection), &statement))) {
        connectionDiagnostics();
        m_state = kDatabaseIdle;
        return -1;
    }
    m_statement = statement;
    const std::optional<SQLRETURN> ran = runCancellable(statement,
        [&] { return odbc().SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS); });
    const SQLRETURN rc = ran.value_or(SQL_ERROR);
    if (rc == SQL_NO_DATA) {
        // A searched UPDATE or DELETE that matched no row.
        clearDiagnostics();
        m_rowCount = 0;
        m_state = kDatabaseQueryStarted;
        return 0;
    }
    if (!SQL_SUCCEEDED(rc)) {
        failedCallDiagnostics(ran.has_value(), "Execute");
        endStatement();
        m_state = kDatabaseIdle;
        return -1;
    }
    if (rc == SQL_SUCCESS_WITH_INFO)
        statementDiagnostics();
    else
        clearDiagnostics();
    SQLLEN rows = -1; // left alone by some drivers after a statement that counts no rows
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(odbc().SQLRowCount(statement, &rows))
        || !SQL_SUCCEEDED(odbc().SQLNumResultCols(statement, &columns))) {
        statementDiagnostics();
        endStatement();
        m_state = kDatabaseIdle;
        return -1;
    }
    m_rowCount = clampedCount(rows);
    m_columnCount = columns;
    if (columns > 0)
        bindResultColumns();
    m_state = kDatabaseQueryStarted;
    return 0;
}

void PDatabaseConnection::bindResultColumns()
{
    SQLHSTMT statement = statementOf(m_statement);
    auto result = std::make_unique<ResultColumns>();
    const size_t count = size_t(m_columnCount);
    result->sizes.resize(count);
    std::vector<SQLCHAR> name(256);
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
        SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
        SQLULEN columnSize = 0;
        SQLRETURN rc;
        // A name that fills the buffer may have been cut (some drivers then give the cut length):
        // ask again with a larger one.
        while (SQL_SUCCEEDED(rc = odbc().SQLDescribeCol(statement, column, name.data(), SQLSMALLINT(name.size()),
                                 &nameLength, &dataType, &columnSize, &digits, &nullable))
            && nameLength >= SQLSMALLINT(name.size() - 1) && name.size() < 16384)
            name.resize(name.size() * 2);
        if (!SQL_SUCCEEDED(rc)) {
            statementDiagnostics();
            return;
        }
        m_columnNames.push_back(
            lowerCaseName(name.data(), std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(name.size() - 1))));
        result->sizes[column - 1] = m_bindColumns ? columnBufferSize(dataType, columnSize) : 0;
    }

    result->offsets.resize(count);
    result->indicators.resize(count);
    result->wholeValues.resize(count);
    result->row.resize(count);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        result->offsets[i] = total;
        total += size_t(result->sizes[i]);
    }
    result->buffers.resize(total);
    if (m_bindColumns) {
        for (SQLUSMALLINT column = 1; column <= count; ++column) {
            const size_t i = column - 1;
            if (!SQL_SUCCEEDED(odbc().SQLBindCol(statement, column, SQL_C_CHAR,
                    result->buffers.data() + result->offsets[i], result->sizes[i], &result->indicators[i]))) {
                statementDiagnostics();
                odbc().SQLFreeStmt(statement, SQL_UNBIND);
                return;
            }
        }
    }
    m_result = std::move(result);
}

std::span<const std::string_view> PDatabaseConnection::fetch()
{
    if (!m_statement)
        return {};
    m_state = kDatabaseFetchingRows;
    if (!m_result || m_columnCount <= 0) {
        // No result set (an UPDATE, say), or its columns could not be bound: no rows.
        endStatement();
        m_state = kDatabaseIdle;
        return {};
    }
    const std::optional<SQLRETURN> ran
        = runCancellable(statementOf(m_statement), [&] { return odbc().SQLFetch(statementOf(m_statement)); });
    const SQLRETURN rc = ran.value_or(SQL_ERROR);
    if (rc == SQL_NO_DATA) {
        endStatement();
        m_state = kDatabaseIdle;
        return {};
    }
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        failedCallDiagnostics(ran.has_value(), "Fetch");
        endStatement();
        m_state = kDatabaseIdle;
        return {};
    }
    if (!SQL_SUCCEEDED(rc))
        return {};
    // Truncations of bound values are mended below; any other warning is kept.
    if (rc == SQL_SUCCESS_WITH_INFO)
        statementDiagnostics(true);

    ResultColumns& result = *m_result;
    const std::string_view nullText = m_nullValue ? std::string_view(*m_nullValue) : std::string_view();
    for (size_t i = 0; i < result.row.size(); ++i) {
        const SQLLEN indicator = result.indicators[i];
        if (m_bindColumns && indicator == SQL_NULL_DATA)
            result.row[i] = nullText;
        else if (m_bindColumns && indicator != SQL_NO_TOTAL && indicator >= 0 && indicator < result.sizes[i])
            result.row[i] = std::string_view(result.buffers.data() + result.offsets[i], size_t(indicator));
        else if (!readWholeValue(int(i), result.row[i])) {
            endStatement();
            m_state = kDatabaseIdle;
            return {};
        }
    }
    return result.row;
}

bool PDatabaseConnection::readWholeValue(int column, std::string_view& value)
{
    SQLHSTMT statement = statementOf(m_statement);
    std::string& whole = m_result->wholeValues[size_t(column)];
    whole.clear();
    SQLLEN piece = std::max(m_result->sizes[size_t(column)], kSmallestPiece);
    for (;;) {
        const size_t before = whole.size();
        whole.resize(before + size_t(piece));
        SQLLEN indicator = 0;
        const std::optional<SQLRETURN> ran = runCancellable(statement, [&] {
            return odbc().SQLGetData(
                statement, SQLUSMALLINT(column + 1), SQL_C_CHAR, whole.data() + before, piece, &indicator);
        });
        const SQLRETURN rc = ran.value_or(SQL_ERROR);
        if (rc == SQL_NO_DATA) {
            whole.resize(before);
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            whole.resize(before);
            failedCallDiagnostics(ran.has_value(), "Fetch");
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            value = m_nullValue ? std::string_view(*m_nullValue) : std::string_view();
            return true;
        }
        if (indicator != SQL_NO_TOTAL && indicator >= 0 && indicator < piece) {
            whole.resize(before + size_t(indicator));
            break;
        }
        if (rc == SQL_SUCCESS) {
            // Complete although the length said otherwise: the piece is full up to its zero.
            whole.resize(before + size_t(piece - 1));
            break;
        }
        // A full piece but for its terminating zero; the indicator counted what was left (a
        // negative one tells nothing, as SQL_NO_TOTAL).
        whole.resize(before + size_t(piece - 1));
        const SQLLEN left = indicator < 0 ? piece : indicator - (piece - 1);
        if (left > kLongestValue - SQLLEN(whole.size())) {
            whole.clear();
            whole.shrink_to_fit();
            std::strcpy(m_sqlState, "22001");
            m_nativeError = 0;
            m_message = "PDatabaseConnection::Fetch - Error value of column " + std::to_string(column + 1)
                + " is longer than " + std::to_string(kLongestValue) + " bytes.";
            return false;
        }
        piece = std::max(left + 1, kSmallestPiece);
    }
    value = whole;
    return true;
}

void PDatabaseConnection::setNullValue(const char* text)
{
    if (text)
        m_nullValue = text;
    else
        m_nullValue.reset();
}

void PDatabaseConnection::clearDiagnostics()
{
    m_sqlState[0] = '\0';
    m_message.clear();
    m_nativeError = 0;
}

void PDatabaseConnection::endStatement()
{
    if (m_statement) {
        odbc().SQLFreeStmt(statementOf(m_statement), SQL_UNBIND);
        odbc().SQLFreeHandle(SQL_HANDLE_STMT, statementOf(m_statement));
        m_statement = nullptr;
    }
    m_result.reset();
}

void PDatabaseConnection::failedCallDiagnostics(bool made, const char* operation)
{
    if (made) {
        statementDiagnostics();
        return;
    }
    std::strcpy(m_sqlState, "HY008");
    m_nativeError = 0;
    m_message = std::string("PDatabaseConnection::") + operation + " - Error operation canceled.";
}

void PDatabaseConnection::statementDiagnostics(bool skipTruncations)
{
    readDiagnostics(SQL_HANDLE_STMT, m_statement, skipTruncations);
}

void PDatabaseConnection::connectionDiagnostics()
{
    readDiagnostics(SQL_HANDLE_DBC, m_connection, false);
}

void PDatabaseConnection::readDiagnostics(int16_t handleType, void* handle, bool skipTruncations)
{
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[512];
        SQLSMALLINT length = 0;
        SQLRETURN rc = odbc().SQLGetDiagRec(handleType, handle, record, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc)) {
            // No (further) record: a failure without one leaves no stale diagnostic behind.
            if (record == 1 && !skipTruncations)
                clearDiagnostics();
            return;
        }
        if (skipTruncations && std::strcmp(reinterpret_cast<char*>(state), "01004") == 0)
            continue;
        std::string message;
        if (length >= SQLSMALLINT(sizeof text)) {
            std::vector<SQLCHAR> longer(size_t(length) + 1);
            rc = odbc().SQLGetDiagRec(
                handleType, handle, record, state, &native, longer.data(), SQLSMALLINT(longer.size()), &length);
            message.assign(reinterpret_cast<char*>(longer.data()),
                size_t(std::clamp<SQLSMALLINT>(length, 0, SQLSMALLINT(longer.size() - 1))));
        } else {
            message.assign(reinterpret_cast<char*>(text), size_t(std::max<SQLSMALLINT>(length, 0)));
        }
        std::memcpy(m_sqlState, state, sizeof m_sqlState);
        m_sqlState[5] = '\0';
        m_nativeError = native;
        m_message = std::move(message);
        return;
    }
}
