// CDatabase: what the database natives hold for each script handle, one connection each.
#pragma once

#include <cstddef>
#include <new>

#include "db/DatabaseConnection.h"
#include "foundation/Memory.h"

class CDatabase {
public:
    // Connection records come from the engine heap, which may refuse them: only the checked form
    // `new (std::nothrow) CDatabase` exists, and gives null then.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return memAllocUnreported(size); }
    static void operator delete(void* record) noexcept { memFree(record); }
    static void operator delete(void* record, const std::nothrow_t&) noexcept { memFree(record); }

    // Connects with the null-value text "NULL".
    bool open(const char* connectionString, int32_t id) { return m_connection.open(id, connectionString, "NULL"); }
    void close() { m_connection.close(); }
    int32_t id() const { return m_connection.id(); }
    int32_t state() const { return m_connection.state(); }
    int32_t execute(const char* sql) { return m_connection.execute(sql); }
    void setNullValue(const char* text) { m_connection.setNullValue(text); }
    // Null when the connection has none.
    const char* nullValue() const { return m_connection.nullValue(); }
    std::span<const std::string_view> fetch() { return m_connection.fetch(); }
    std::span<const std::string> columnNames() const { return m_connection.columnNames(); }
    const char* lastSqlState() const { return m_connection.sqlState(); }
    const std::string& lastErrorMessage() const { return m_connection.errorMessage(); }
    int32_t lastNativeError() const { return m_connection.nativeError(); }
    int32_t columnCount() const { return m_connection.columnCount(); }
    int32_t rowCount() const { return m_connection.rowCount(); }

private:
    PDatabaseConnection m_connection;
};
