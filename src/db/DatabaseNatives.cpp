// The database natives and their connection list.
#include "db/DatabaseNatives.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/DatabasePage.h"
#include "db/OdbcEnvironment.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "vm/VmInterface.h"

namespace {

// Every connection that databaseOpen made and no close has ended, newest first because each open
// pushes at the front; the same pointers as connectionsById, and the two are changed together.
DatabaseList connections;
// The same connections by id (ids are never given twice).
std::unordered_map<int32_t, CDatabase*> connectionsById;
// The id of the most recently opened connection.
int32_t lastId = 0;

// A DATABASE argument: the connection its handle names. No database native reports a handle that
// names nothing: a Connection then gives the native's neutral result (nothing, 0) without calling
// the handler; a MaybeConnection calls it with no connection, for the result the native has then.
using Connection = LiveHandle<CDatabase, findDatabase, true, "DATABASE">;
using MaybeConnection = LiveHandle<CDatabase, findDatabase, false, "DATABASE">;

// A list of strings; the missing list is the null handle.
using StringList = PushedHandle<VESKO_STRING_LIST>;
// The null handle of the list type, given back wherever a native has no list to return.
constexpr StringList kNoList { 0 };

// A new string holding every byte of text.
uint32_t newString(std::string_view text)
{
    const VeskoArrayInfo string = vmNewString(int32_t(text.size()));
    // The bytes are copied only when the VM gave a string body and there is something to copy, so
    // an empty text or a failed allocation writes nothing.
    if (string.data && !text.empty())
        std::memcpy(string.data, text.data(), text.size());
    return string.handle;
}

// The list 1..count of new strings with the texts, element i also under the key keys[i] when keys
// are given; the missing list for no texts.
template <typename String>
StringList newStringList(std::span<const String> texts, std::span<const std::string> keys = {})
{
    if (texts.empty())
        return kNoList;
    // Elements are 1-based, so a row of 3 values fills indices 1, 2 and 3.
    const VeskoArrayInfo list = vmNewArray(VESKO_STRING_LIST, 1, int32_t(texts.size()));
    // A list the VM did not create (handle 0) skips the loop, and the result is then the null
    // list.
    for (size_t i = 0; list.handle && i < texts.size(); ++i) {
        const int32_t index = int32_t(i) + 1;
        // Each text is copied into a new VM string, so the list does not depend on the
        // connection's row buffers, which the next fetch overwrites.
        vmArraySet(list.handle, index, newString(texts[i]));
        // Keys are set in column order, so when two columns share a name, the later column's index
        // is the one left under that key.
        if (i < keys.size())
            vmArraySetKey(list.handle, keys[i].c_str(), index);
    }
    return { list.handle };
}

int32_t databaseOpen(Text connectionString)
{
    // The record comes from the engine heap; if that heap refuses, no id is used and nothing is
    // recorded.
    CDatabase* database = new (std::nothrow) CDatabase;
    if (!database)
        return 0;
    // The id is raised before open, so the connection records its own id, and the first id is 1,
    // not 0.
    ++lastId;
    // The result of open is ignored: a failed connection is still listed and handed out, so
    // scripts can read its Broken state and its diagnostic through the handle.
    database->open(connectionString.chars, lastId);
    connections.pushFront(database);
    connectionsById.emplace(lastId, database);
    // For example, the third open of a run returns kDatabaseHandleBase + 3, and findDatabase
    // subtracts the base again to get id 3.
    return kDatabaseHandleBase + lastId;
}

void databaseClose(Connection connection)
{
    // Closing first frees the statement and the driver's connection handle before the record is
    // dropped.
    connection->close();
    connections.eraseValue(connection.object);
    // The id is read here, before the delete below, because the record it comes from is freed
    // there.
    connectionsById.erase(connection->id());
    delete connection.object;
}

int32_t databaseExecute(MaybeConnection connection, Text sql)
{
    return connection.object ? connection->execute(sql.chars) : -1;
}

StringList databaseColumnNames(MaybeConnection connection)
{
    return connection.object ? newStringList(connection->columnNames()) : kNoList;
}

// Each element is also entered under its column's name.
StringList databaseFetchRow(MaybeConnection connection)
{
    if (!connection.object)
        return kNoList;
    const std::span<const std::string_view> values = connection->fetch();
    // Names are read after fetch; a fetch that ends the rows gives an empty span, and the list is
    // then the null list.
    const std::span<const std::string> names = connection->columnNames();
    // The row has as many elements as the result has names.
    return newStringList(values.first(std::min(values.size(), names.size())), names);
}

int32_t databaseState(MaybeConnection connection)
{
    // A handle that names nothing reads as Broken, the same state a failed open leaves.
    return connection.object ? connection->state() : kDatabaseBroken;
}

PushText databaseNullValue(MaybeConnection connection)
{
    // After close, a connection has no null-value text, and that reads as the empty string.
    const char* text = connection.object ? connection->nullValue() : nullptr;
    return { text ? text : "" };
}

void databaseSetNullValue(Connection connection, Text text)
{
    connection->setNullValue(text.chars);
}

PushText databaseLastSqlState(MaybeConnection connection)
{
    return { connection.object ? connection->lastSqlState() : "" };
}

PushText databaseLastErrorMessage(MaybeConnection connection)
{
    return { connection.object ? connection->lastErrorMessage().c_str() : "" };
}

int32_t databaseLastNativeError(Connection connection)
{
    return connection->lastNativeError();
}

int32_t databaseRowCount(Connection connection)
{
    return connection->rowCount();
}

// Each entry pairs a native id and its script signature with its handler; registerDatabaseNatives
// registers them all.
constexpr NativeDeclaration kNatives[] = {
    NATIVE(130001, "Database:open", "connectionString:STRING", "DATABASE", ANY_WINDOW, databaseOpen,
        "Connects through ODBC with the connection string and gives a new handle (131000 + n for the n-th open of the "
        "run), also when the connection fails (Database:state then gives 1004 and the diagnostic natives tell why; "
        "without libodbc.so.2 the message names it)."),
    NATIVE(130002, "Database:close", "handle:DATABASE", "", ANY_WINDOW, databaseClose,
        "Closes the connection and forgets its handle; a handle that names nothing is ignored."),
    NATIVE(130003, "Database:execute", "handle:DATABASE, sqlText:STRING", "INT32", ANY_WINDOW, databaseExecute,
        "Runs the SQL text (a result's rows are then read with Database:fetchRow; rows of the statement before not "
        "yet read are dropped); 0 when it ran (a statement that changed no row too), -1 when it failed (the "
        "diagnostic natives tell why), on a broken connection (whose diagnostic stays the open's) or when the "
        "handle names nothing."),
    NATIVE(130004, "Database:columnNames", "handle:DATABASE", "STRING[]", ANY_WINDOW, databaseColumnNames,
        "The last statement's column names in lower case as a list 1..n; the null list when it has none, before any "
        "statement ran or when the handle names nothing."),
    NATIVE(130005, "Database:fetchRow", "handle:DATABASE", "STRING[]", ANY_WINDOW, databaseFetchRow,
        "The next row as a list 1..n of texts, each also under its column's name (the last of the columns that share "
        "a name), NULL columns as the null-value text (a text holding a zero byte reads as far as it); the null list "
        "past the last row, for a statement without rows, before any statement ran and when the handle names "
        "nothing. A value over 64 MiB ends the rows: the null list, state 1001 and SQL state 22001."),
    NATIVE(130006, "Database:state", "handle:DATABASE", "INT32", ANY_WINDOW, databaseState,
        "The connection's state: 1001 idle (also after a statement failed and after the last row), 1002 after a "
        "statement ran, whether or not it has rows, until the first Database:fetchRow, 1003 while rows are fetched, "
        "1004 broken (the open failed), also for a handle that names nothing; 1000 is never given."),
    NATIVE(130007, "Database:nullValue", "handle:DATABASE", "STRING", ANY_WINDOW, databaseNullValue,
        "The text NULL columns read as (\"NULL\" at first); the empty string when the handle names nothing."),
    NATIVE(130008, "Database:setNullValue", "handle:DATABASE, text:STRING", "", ANY_WINDOW, databaseSetNullValue,
        "Sets the text NULL columns read as; a handle that names nothing is ignored."),
    NATIVE(130009, "Database:lastSqlState", "handle:DATABASE", "STRING", ANY_WINDOW, databaseLastSqlState,
        "The five-character SQL state of the last diagnostic (empty when the last call left none); the empty string "
        "when the handle names nothing."),
    NATIVE(130010, "Database:lastErrorMessage", "handle:DATABASE", "STRING", ANY_WINDOW, databaseLastErrorMessage,
        "The driver's message of the last diagnostic; the empty string when the handle names nothing."),
    NATIVE(130011, "Database:lastNativeError", "handle:DATABASE", "INT32", ANY_WINDOW, databaseLastNativeError,
        "The driver's own error code of the last diagnostic; 0 when the handle names nothing."),
    NATIVE(130012, "Database:rowCount", "handle:DATABASE", "INT32", ANY_WINDOW, databaseRowCount,
        "The row count the driver gave for the last statement that ran (-1 when the driver gives none; 0 after one "
        "that matched no row; for a SELECT what the driver says, which need not be its number of rows: SQLite's "
        "gives 0); 0 before any statement ran and when the handle names nothing."),
};

}

const NativeFamily databaseNativeFamily = { "database", registerDatabaseNatives, cleanupDatabases };

CDatabase* findDatabase(int32_t handle)
{
    // The subtraction is done in 64 bits so that a very negative handle cannot overflow. For
    // example, base + 5 gives id 5, and any handle below the base gives a negative id.
    const int64_t id = int64_t(handle) - kDatabaseHandleBase;
    // Checking the range first keeps the narrowing to int32 below exact; ids between 1 and lastId
    // that were closed are then missed by the map lookup.
    if (id < 0 || id > lastId)
        return nullptr;
    const auto found = connectionsById.find(int32_t(id));
    return found == connectionsById.end() ? nullptr : found->second;
}

const DatabaseList& databaseConnections()
{
    return connections;
}

void registerDatabaseNatives()
{
    // The debugger page is added along with the natives, so it exists only when the family is
    // registered.
    registerNatives(kNatives);
    registerDebuggerPage("database", "Show Database Info", 0, databasePage);
}

void cleanupDatabases()
{
    // Each connection is closed before it is deleted, so its statement and connection handles are
    // freed while the ODBC library is still loaded.
    for (CDatabase* database : connections) {
        database->close();
        delete database;
    }
    // Emptying both containers makes findDatabase return null for every old handle.
    connections.clear();
    connectionsById.clear();
    // The shared environment is freed last, after every connection handle allocated from it has
    // been freed, because ODBC refuses to free an environment that still has connections.
    odbcEnvironmentFree();
}
