// PDatabaseConnection: one connection to an ODBC data source with at most one open statement. It
// connects with a connection string, runs SQL text directly and fetches result rows as texts, in
// which NULL columns read as a configurable null-value text. It keeps the last ODBC diagnostic
// (SQL state, native error, message) for scripts to read; failures leave their trace there and in
// the state, never in the log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The connection's state as scripts and the debugger page read it.
enum DatabaseState : int32_t {
    kDatabaseNotConnected = 1000, // named by the page; no operation sets it
    kDatabaseIdle = 1001,
    kDatabaseQueryStarted = 1002,
    kDatabaseFetchingRows = 1003,
    kDatabaseBroken = 1004,
};

class PDatabaseConnection {
public:
    // Not connected, state Idle, diagnostics cleared, no null-value text.
    PDatabaseConnection() noexcept;
    ~PDatabaseConnection();
    PDatabaseConnection(const PDatabaseConnection&) = delete;
    PDatabaseConnection& operator=(const PDatabaseConnection&) = delete;

    // Closes, then connects with the connection string (passed to the driver manager as given,
    // never logged). True when connected (state Idle). A refused connection leaves state Broken
    // and the driver's first diagnostic; when unixODBC cannot be loaded, state Broken and the
    // message "PDatabaseConnection::Open - Error unable to load libodbc.so.2."; when the shared
    // environment cannot be made, false with the id and the state as they were.
    bool open(int32_t id, const char* connectionString, const char* nullValue);
    // Ends the statement, disconnects, drops the null-value text and the column names; the state
    // is left as it is.
    void close();
    int32_t id() const { return m_id; }

    // Runs sql directly: 0 when it ran (state Query Started; a result set's columns are described
    // and bound), -1 on a failure with its diagnostic (state Idle, a lost connection included: its
    // SQL state, 08S01 say, tells it apart). A statement that changes no row has row count 0.
    int32_t execute(const char* sql);
    // The next row of the open result: one text per column, NULL columns as the null-value text,
    // long values whole. Empty when there is no row: no statement (state unchanged), the end of
    // the rows or a failure (statement ended, state Idle, the diagnostic kept).
    // The texts stay valid until the next fetch, execute, setNullValue or close.
    std::span<const std::string_view> fetch();
    // Lower-case names of the last result's columns (those described before a failure); they
    // outlive the end of the rows until the next execute or close.
    std::span<const std::string> columnNames() const { return m_columnNames; }
    // Replaces the null-value text (null: none, NULL columns then read as empty texts).
    void setNullValue(const char* text);
    void clearDiagnostics();

    int32_t state() const { return m_state; }
    // The null-value text, or null when there is none (before open, after close).
    const char* nullValue() const { return m_nullValue ? m_nullValue->c_str() : nullptr; }
    // The 5-character SQL state of the last diagnostic, empty when cleared.
    const char* sqlState() const { return m_sqlState; }
    const std::string& errorMessage() const { return m_message; }
    int32_t nativeError() const { return m_nativeError; }
    int32_t columnCount() const { return m_columnCount; }
    // The driver's row count of the last statement (-1 where the driver does not know it).
    int32_t rowCount() const { return m_rowCount; }

private:
    struct ResultColumns;

    bool connected() const { return m_connection != nullptr; }
    // Describes and binds columns 1..column count; on a failure the diagnostic is kept, the
    // buffers are released and the names read so far stay.
    void bindResultColumns();
    // Reads the whole text of a column of the current row into its long-value store; false on a
    // driver failure (diagnostic kept) or a value beyond the longest one taken.
    bool readWholeValue(int column, std::string_view& value);
    // Unbinds and frees the statement, then releases the buffers.
    void endStatement();
    void statementDiagnostics(bool skipTruncations = false);
    // The diagnostic of a failed cancellable call: the driver's when the call was made, else that
    // of a call a quit cancelled before it began (operation names the method in the message).
    void failedCallDiagnostics(bool made, const char* operation);
    void connectionDiagnostics();
    void readDiagnostics(int16_t handleType, void* handle, bool skipTruncations);

    int32_t m_id = 0;
    void* m_connection = nullptr;
    void* m_statement = nullptr;
    int32_t m_state = kDatabaseIdle;
    std::optional<std::string> m_nullValue;
    int16_t m_columnCount = 0;
    std::vector<std::string> m_columnNames;
    std::unique_ptr<ResultColumns> m_result;
    // Whether the driver lets SQLGetData read a bound column (else every column is read so).
    bool m_bindColumns = true;
    int32_t m_rowCount = 0;
    char m_sqlState[6] = {};
    std::string m_message;
    int32_t m_nativeError = 0;
};
