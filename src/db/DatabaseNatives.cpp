// The database natives and their connection list. No native reports a message: a handle that
// names no connection gives the native's neutral result, and a failed connection keeps its handle
// so that scripts read the failure from Database:state and the diagnostic natives.
#include "db/DatabaseNatives.h"

#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/OdbcEnvironment.h"
#include "vm/NativeFamilies.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

namespace {

CLinkedList<CDatabase*> connections;
// The id of the most recently opened connection.
int32_t lastId = 0;

// A text argument: its characters in place, or null for the null string.
const char* popText()
{
    return vmPopString(nullptr);
}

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

// Pushes the list 1..n of new strings with the texts, element i also under the key keys[i] when
// keys are given; the missing list for no texts.
void pushStringList(std::span<const std::string_view> texts, std::span<const std::string> keys = {})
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

void databaseClose()
{
    CDatabase* database = popDatabase();
    if (!database)
        return;
    database->close();
    connections.eraseValue(database);
    delete database;
}

void databaseExecute()
{
    const char* sql = popText();
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->execute(sql) : -1);
}

void databaseColumnNames()
{
    CDatabase* database = popDatabase();
    if (!database) {
        pushNoList();
        return;
    }
    const auto names = database->columnNames();
    std::vector<std::string_view> texts(names.begin(), names.end());
    pushStringList(texts);
}

void databaseFetchRow()
{
    CDatabase* database = popDatabase();
    if (!database) {
        pushNoList();
        return;
    }
    const auto values = database->fetch();
    pushStringList(values, database->columnNames());
}

void databaseState()
{
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->state() : kDatabaseBroken);
}

void databaseNullValue()
{
    CDatabase* database = popDatabase();
    const char* text = database ? database->nullValue() : nullptr;
    vmPushString(text ? text : "");
}

void databaseSetNullValue()
{
    const char* text = popText();
    if (CDatabase* database = popDatabase())
        database->setNullValue(text);
}

void databaseLastSqlState()
{
    CDatabase* database = popDatabase();
    vmPushString(database ? database->lastSqlState() : "");
}

void databaseLastErrorMessage()
{
    CDatabase* database = popDatabase();
    vmPushString(database ? database->lastErrorMessage().c_str() : "");
}

void databaseLastNativeError()
{
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->lastNativeError() : 0);
}

void databaseRowCount()
{
    CDatabase* database = popDatabase();
    vmPushInt(database ? database->rowCount() : 0);
}

struct DatabaseNative {
    int number;
    SyscallFunc handler;
};

constexpr DatabaseNative kNatives[] = {
    { 130001, databaseOpen },
    { 130002, databaseClose },
    { 130003, databaseExecute },
    { 130004, databaseColumnNames },
    { 130005, databaseFetchRow },
    { 130006, databaseState },
    { 130007, databaseNullValue },
    { 130008, databaseSetNullValue },
    { 130009, databaseLastSqlState },
    { 130010, databaseLastErrorMessage },
    { 130011, databaseLastNativeError },
    { 130012, databaseRowCount },
};

}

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
    for (const DatabaseNative& native : kNatives)
        registerSyscall(native.number, native.handler);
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
