// The database natives and their connection list.
#include "db/DatabaseNatives.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "db/DatabasePage.h"
#include "db/OdbcEnvironment.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "vm/VmInterface.h"

namespace {

CLinkedList<CDatabase*> connections;
// The id of the most recently opened connection.
int32_t lastId = 0;

CDatabase* popDatabase()
{
    return findDatabase(vmPopInt());
}

// The missing string list.
void pushNoList()
{
    vmPushValue(VESKO_STRING_LIST, 0);
}

// A new string holding every byte of text.
uint32_t newString(std::string_view text)
{
    const VeskoArrayInfo string = vmNewString(int32_t(text.size()));
    if (string.data && !text.empty())
        std::memcpy(string.data, text.data(), text.size());
    return string.handle;
}

// Pushes the list 1..count of new strings with the texts, element i also under the key keys[i]
// when keys are given; the missing list for no texts.
template <typename Text>
void pushStringList(std::span<const Text> texts, std::span<const std::string> keys = {})
{
    if (texts.empty()) {
        pushNoList();
        return;
    }
    const VeskoArrayInfo list = vmNewArray(VESKO_STRING_LIST, 1, int32_t(texts.size()));
    for (size_t i = 0; list.handle && i < texts.size(); ++i) {
        const int32_t index = int32_t(i) + 1;
        vmArraySet(list.handle, index, newString(texts[i]));
        if (i < keys.size())
            vmArraySetKey(list.handle, keys[i].c_str(), index);
    }
    vmPushValue(VESKO_STRING_LIST, list.handle);
}

// Database:open (connection string) -> handle
void databaseOpen()
{
    const char* connectionString = popText();
    CDatabase* database = new (std::nothrow) CDatabase;
    if (!database) {
        vmPushInt(0);
        return;
    }
    ++lastId;
    database->open(connectionString, lastId);
    connections.pushFront(database);
    vmPushInt(kDatabaseHandleBase + lastId);
}

// Database:close (handle)
void databaseClose()
{
    CDatabase* database = popDatabase();
    if (!database)
        return;
    database->close();
    connections.eraseValue(database);
    delete database;
}

// Database:execute (handle, sql) -> 0 or -1
void databaseExecute()
{
    const char* sql = popText();
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->execute(sql) : -1);
}

// Database:columnNames (handle) -> string list
void databaseColumnNames()
{
    CDatabase* database = popDatabase();
    if (!database) {
        pushNoList();
        return;
    }
    pushStringList(database->columnNames());
}

// Database:fetchRow (handle) -> string list, each element also under its column's name
void databaseFetchRow()
{
    CDatabase* database = popDatabase();
    if (!database) {
        pushNoList();
        return;
    }
    const std::span<const std::string_view> values = database->fetch();
    const std::span<const std::string> names = database->columnNames();
    // The row has as many elements as the result has names.
    pushStringList(values.first(std::min(values.size(), names.size())), names);
}

// Database:state (handle) -> 1000..1004
void databaseState()
{
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->state() : kDatabaseBroken);
}

// Database:nullValue (handle) -> text
void databaseNullValue()
{
    CDatabase* database = popDatabase();
    const char* text = database ? database->nullValue() : nullptr;
    vmPushString(text ? text : "");
}

// Database:setNullValue (handle, text)
void databaseSetNullValue()
{
    const char* text = popText();
    if (CDatabase* database = popDatabase())
        database->setNullValue(text);
}

// Database:lastSqlState (handle) -> text
void databaseLastSqlState()
{
    CDatabase* database = popDatabase();
    vmPushString(database ? database->lastSqlState() : "");
}

// Database:lastErrorMessage (handle) -> text
void databaseLastErrorMessage()
{
    CDatabase* database = popDatabase();
    vmPushString(database ? database->lastErrorMessage().c_str() : "");
}

// Database:lastNativeError (handle) -> native error code
void databaseLastNativeError()
{
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->lastNativeError() : 0);
}

// Database:rowCount (handle) -> row count of the last statement
void databaseRowCount()
{
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->rowCount() : 0);
}

constexpr NativeDeclaration kNatives[] = {
    DECLARED(130001, "Database:open", "connectionString:STRING", "INT32", ANY_WINDOW, databaseOpen,
        "A new CDatabase; id counter + 1."),
    DECLARED(130002, "Database:close", "handle:DATABASE", "", ANY_WINDOW, databaseClose,
        "Close, unlink from the list, delete."),
    DECLARED(130003, "Database:execute", "handle:DATABASE, sqlText:STRING", "INT32", ANY_WINDOW, databaseExecute,
        "Execute: 0 or −1; −1."),
    DECLARED(130004, "Database:columnNames", "handle:DATABASE", "STRING[]", ANY_WINDOW, databaseColumnNames,
        "The column names of the last statement (lower case) as a list 1..n."),
    DECLARED(130005, "Database:fetchRow", "handle:DATABASE", "STRING[]", ANY_WINDOW, databaseFetchRow,
        "Fetch; when it gives a row: a list 1..n of the column texts (NULL columns show the null-value text), and each element is also entered under its column name (lower ..."),
    DECLARED(130006, "Database:state", "handle:DATABASE", "INT32", ANY_WINDOW, databaseState,
        "The state 1000..1004."),
    DECLARED(130007, "Database:nullValue", "handle:DATABASE", "STRING", ANY_WINDOW, databaseNullValue,
        "The null-value text, an empty string when there is none."),
    DECLARED(130008, "Database:setNullValue", "handle:DATABASE, text:STRING", "", ANY_WINDOW, databaseSetNullValue,
        "SetNullValue; nothing."),
    DECLARED(130009, "Database:lastSqlState", "handle:DATABASE", "STRING", ANY_WINDOW, databaseLastSqlState,
        "The SQL state of the last diagnostic (empty when cleared)."),
    DECLARED(130010, "Database:lastErrorMessage", "handle:DATABASE", "STRING", ANY_WINDOW, databaseLastErrorMessage,
        "The message of the last diagnostic."),
    DECLARED(130011, "Database:lastNativeError", "handle:DATABASE", "INT32", ANY_WINDOW, databaseLastNativeError,
        "The native error of the last diagnostic."),
    DECLARED(130012, "Database:rowCount", "handle:DATABASE", "INT32", ANY_WINDOW, databaseRowCount,
        "The row count of the last statement."),
};

}

const NativeFamily databaseNativeFamily = { "database", registerDatabaseNatives, cleanupDatabases };

CDatabase* findDatabase(int32_t handle)
{
    const int64_t id = int64_t(handle) - kDatabaseHandleBase;
    if (id < 0 || id > lastId)
        return nullptr;
    for (CDatabase* database : connections)
        if (database->id() == id)
            return database;
    return nullptr;
}

const CLinkedList<CDatabase*>& databaseConnections()
{
    return connections;
}

void registerDatabaseNatives()
{
    registerNatives(kNatives);
    registerDebuggerPage("database", "Show Database Info", 0, databasePage);
}

void cleanupDatabases()
{
    for (CDatabase* database : connections) {
        database->close();
        delete database;
    }
    connections.clear();
    odbcEnvironmentFree();
}
