// The database natives run by the real VM from assembled script code, on SQLite and on a
// throwaway PostgreSQL server: the family's numbers, titles that connect, create, insert, update,
// select and fetch, the neutral result of every native for handles that name nothing, a server
// stopped under an open connection, and the clean-up at shutdown.
#include "db/DatabaseNatives.h"
#include "db/OdbcEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "foundation/Memory.h"
#include "shell/NativeFamilyTable.h"
#include "support/DatabaseBackends.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/OdbcDrivers.h"
#include "support/PostgresServer.h"
#include "vm/NativeFamilies.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

using Texts = std::vector<std::string>;

CVeskoValue integer(int32_t value)
{
    return { VESKO_INT32, uint32_t(value) };
}

std::string shownText(uint32_t handle)
{
    CVeskoArray* array = handle && isLiveArrayHandle(handle) ? vmArrayPtr(handle) : nullptr;
    const char* text = array ? array->stringText() : nullptr;
    return text ? text : "<no string>";
}

std::string shownText(const CVeskoValue& value)
{
    return value.type == VESKO_STRING ? shownText(value.payload) : "<type " + std::to_string(value.type) + ">";
}

// The texts of a string list; {"<missing>"} for the missing list.
Texts listOf(const CVeskoValue& value)
{
    if (value.type != VESKO_STRING_LIST)
        return { "<type " + std::to_string(value.type) + ">" };
    if (value.payload == 0)
        return { "<missing>" };
    CVeskoArray* list = vmArrayPtr(value.payload);
    Texts texts;
    for (int32_t i = list->lo(); i <= list->hi(); ++i)
        texts.push_back(shownText(list->get(i)));
    return texts;
}

// The text of a row's element under key.
std::string byKey(const CVeskoValue& row, const char* key)
{
    CVeskoArray* list = row.payload ? vmArrayPtr(row.payload) : nullptr;
    return list ? shownText(list->getByStrKey(key)) : "<missing>";
}

// Script lines calling native number on the connection held in local 1 with the text arguments
// given, recording the result.
std::string onConnection(int number, const std::vector<std::string>& texts = {}, bool recorded = true)
{
    std::string lines = "push_local 1|";
    for (const std::string& text : texts)
        lines += "push_string \"" + text + "\"|";
    lines += "syscall " + std::to_string(number) + "|";
    if (recorded)
        lines += "syscall 990001|";
    return lines;
}

class DatabaseNatives : public testing::TestWithParam<DatabaseBackend> {
protected:
    void SetUp() override
    {
        const EmptyDatabase database = emptyDatabase(GetParam());
        ASSERT_FALSE(database.connectionString.empty()) << database.error;
        m_connectionString = database.connectionString;
        registerDatabaseNatives();
    }

    void TearDown() override { cleanupDatabases(); }

    // Opens the connection into local 1 and records its handle.
    std::string opening() const
    {
        return "push_string \"" + m_connectionString + "\"|syscall 130001|pop_local 1|push_local 1|syscall 990001|";
    }

    std::string m_connectionString;
    MethodRunner runner;
};

// The family's numbers and names as its documentation lists them, registered alone and as the
// engine lists its natives.
TEST(DatabaseNativeFamily, RegistersItsTwelveNatives)
{
    const std::map<int, std::string> expected = {
        { 130001, "Database:open" },
        { 130002, "Database:close" },
        { 130003, "Database:execute" },
        { 130004, "Database:columnNames" },
        { 130005, "Database:fetchRow" },
        { 130006, "Database:state" },
        { 130007, "Database:nullValue" },
        { 130008, "Database:setNullValue" },
        { 130009, "Database:lastSqlState" },
        { 130010, "Database:lastErrorMessage" },
        { 130011, "Database:lastNativeError" },
        { 130012, "Database:rowCount" },
    };
    registerDatabaseNatives();
    EXPECT_EQ(registeredNamesOf(13), expected);
    EXPECT_EQ(listedNamesOf(13), expected);
}

TEST_P(DatabaseNatives, TitleRunsStatementsAndReadsRows)
{
    const MethodOutcome outcome = runner.run("", "INT32",
        opening() + onConnection(130006) + onConnection(130007)
            + onConnection(130003, { "CREATE TABLE items (id INTEGER, CustName VARCHAR(20), note TEXT)" })
            + onConnection(130003, { "INSERT INTO items VALUES (1, 'Ann', NULL), (2, 'NULL', NULL)" })
            + onConnection(130012) + onConnection(130003, { "UPDATE items SET note = 'x' WHERE id = 99" })
            + onConnection(130012) + onConnection(130009)
            + onConnection(130003, { "UPDATE items SET CustName = 'Bob' WHERE id = 1" }) + onConnection(130012)
            + onConnection(130003, { "SELECT id, CustName, note FROM items ORDER BY id" }) + onConnection(130006)
            + onConnection(130004) + onConnection(130005) + onConnection(130006) + onConnection(130008, { "-" }, false)
            + onConnection(130007) + onConnection(130005) + onConnection(130005) + onConnection(130005)
            + onConnection(130006) + onConnection(130004) + onConnection(130002, {}, false) + onConnection(130006)
            + onConnection(130005));
    EXPECT_EQ(outcome.errors, Texts {});
    EXPECT_EQ(vmStackDepth(), 0);
    const std::vector<CVeskoValue>& v = outcome.values;
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[0].type, VESKO_INT32);
    EXPECT_GT(int32_t(v[0].payload), kDatabaseHandleBase);
    EXPECT_EQ(v[1], integer(kDatabaseIdle));
    EXPECT_EQ(shownText(v[2]), "NULL");
    EXPECT_EQ(v[3], integer(0)); // CREATE
    EXPECT_EQ(v[4], integer(0)); // INSERT
    EXPECT_EQ(v[5], integer(2));
    EXPECT_EQ(v[6], integer(0)); // an UPDATE that matches no row runs
    EXPECT_EQ(v[7], integer(0));
    EXPECT_EQ(shownText(v[8]), "");
    EXPECT_EQ(v[9], integer(0));
    EXPECT_EQ(v[10], integer(1));
    EXPECT_EQ(v[11], integer(0)); // SELECT
    EXPECT_EQ(v[12], integer(kDatabaseQueryStarted));
    EXPECT_EQ(listOf(v[13]), (Texts { "id", "custname", "note" }));
    EXPECT_EQ(listOf(v[14]), (Texts { "1", "Bob", "NULL" }));
    EXPECT_EQ(byKey(v[14], "custname"), "Bob");
    EXPECT_EQ(byKey(v[14], "CustName"), "Bob");
    EXPECT_EQ(byKey(v[14], "note"), "NULL");
    EXPECT_EQ(v[15], integer(kDatabaseFetchingRows));
    EXPECT_EQ(shownText(v[16]), "-");
    // The text 'NULL' is no NULL; NULL columns now read as the dash.
    EXPECT_EQ(listOf(v[17]), (Texts { "2", "NULL", "-" }));
    EXPECT_EQ(listOf(v[18]), Texts { "<missing>" });
    EXPECT_EQ(listOf(v[19]), Texts { "<missing>" });
    EXPECT_EQ(v[20], integer(kDatabaseIdle));
    EXPECT_EQ(listOf(v[21]), (Texts { "id", "custname", "note" }));
    // Closed: the handle names nothing any more.
    EXPECT_EQ(v[22], integer(kDatabaseBroken));
    EXPECT_EQ(listOf(v[23]), Texts { "<missing>" });
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DatabaseNatives, testing::Values(DatabaseBackend::Sqlite, DatabaseBackend::Postgres), databaseBackendName);

}

namespace {

class DatabaseNativesOnSqlite : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(registerOdbcDrivers(error)) << error;
        registerDatabaseNatives();
        m_connectionString = sqliteConnectionString(makeTestFolder() + "/natives.db");
    }
    void TearDown() override { cleanupDatabases(); }

    // Runs the body with the values supplied to 990004 and returns what it recorded, expecting no
    // report and nothing left on the stack.
    std::vector<CVeskoValue> recorded(const std::string& body, std::vector<CVeskoValue> supplied = {})
    {
        const MethodOutcome outcome = runner.run("", "INT32", body, std::move(supplied));
        EXPECT_EQ(outcome.errors, Texts {}) << body;
        EXPECT_EQ(vmStackDepth(), 0) << body;
        return outcome.values;
    }

    int32_t openedHandle(const std::string& connectionString)
    {
        const auto values = recorded("push_string \"" + connectionString + "\"|syscall 130001|syscall 990001");
        return values.size() == 1 ? int32_t(values[0].payload) : 0;
    }

    std::string m_connectionString;
    MethodRunner runner;
};

// Every native with the handle in local 1 (supplied), in number order; close and setNullValue push
// nothing, so the others' results follow one another exactly.
std::string everyNative()
{
    return "syscall 990004|pop_local 1|" + onConnection(130003, { "SELECT 1" }) + onConnection(130004)
        + onConnection(130005) + onConnection(130006) + onConnection(130007) + onConnection(130008, { "x" }, false)
        + onConnection(130009) + onConnection(130010) + onConnection(130011) + onConnection(130012)
        + onConnection(130002, {}, false);
}

TEST_F(DatabaseNativesOnSqlite, HandlesThatNameNothingGiveNeutralResults)
{
    const int32_t open = openedHandle(m_connectionString);
    const int32_t closed = openedHandle(m_connectionString);
    recorded("syscall 990004|syscall 130002", { integer(closed) });
    const int32_t handles[]
        = { 0, -5, INT32_MIN, INT32_MAX, kDatabaseHandleBase, kDatabaseHandleBase - 1, closed, closed + 1 };
    for (const int32_t handle : handles) {
        const auto v = recorded(everyNative(), { integer(handle) });
        ASSERT_EQ(v.size(), 9u) << handle;
        EXPECT_EQ(v[0], integer(-1)) << handle;
        EXPECT_EQ(listOf(v[1]), Texts { "<missing>" });
        EXPECT_EQ(listOf(v[2]), Texts { "<missing>" });
        EXPECT_EQ(v[3], integer(kDatabaseBroken)) << handle;
        EXPECT_EQ(shownText(v[4]), "");
        EXPECT_EQ(shownText(v[5]), "");
        EXPECT_EQ(shownText(v[6]), "");
        EXPECT_EQ(v[7], integer(0));
        EXPECT_EQ(v[8], integer(0));
    }
    // The open connection was untouched by all that.
    const auto v
        = recorded("syscall 990004|pop_local 1|" + onConnection(130006) + onConnection(130007), { integer(open) });
    EXPECT_EQ(v, (std::vector<CVeskoValue> { integer(kDatabaseIdle), v[1] }));
    EXPECT_EQ(shownText(v[1]), "NULL");
}

TEST_F(DatabaseNativesOnSqlite, IdsCountUpThroughFailedAndClosedOpens)
{
    const int32_t first = openedHandle("Driver=No Such Driver");
    const int32_t second = openedHandle(m_connectionString);
    EXPECT_EQ(second, first + 1);
    recorded("syscall 990004|syscall 130002", { integer(second) });
    EXPECT_EQ(openedHandle(m_connectionString), first + 2);
    // The failed connection keeps its handle and tells why.
    const auto v = recorded("syscall 990004|pop_local 1|" + onConnection(130006) + onConnection(130009)
            + onConnection(130010) + onConnection(130003, { "SELECT 1" }),
        { integer(first) });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], integer(kDatabaseBroken));
    EXPECT_EQ(shownText(v[1]), "01000");
    EXPECT_NE(shownText(v[2]).find("No Such Driver"), std::string::npos) << shownText(v[2]);
    EXPECT_EQ(v[3], integer(-1));
}

// A connection record the heap refuses: Database:open gives 0, takes no id and lists nothing.
TEST_F(DatabaseNativesOnSqlite, AConnectionTheHeapRefusesGivesZeroAndTakesNoId)
{
    const int32_t first = openedHandle(m_connectionString);
    const CVeskoValue connectionString = textArg(m_connectionString.c_str());
    setHeapFunction([](std::size_t, bool) -> void* { return nullptr; });
    const std::vector<CVeskoValue> left = callNative(130001, { connectionString });
    setHeapFunction(nullptr);
    EXPECT_EQ(left, std::vector<CVeskoValue> { integer(0) });
    EXPECT_EQ(databaseConnections().count(), 1u);
    EXPECT_EQ(openedHandle(m_connectionString), first + 1);
}

// A null string argument reads as the empty text.
TEST_F(DatabaseNativesOnSqlite, NullStrings)
{
    const CVeskoValue nullString { VESKO_STRING, 0 };
    // A null connection string connects to nothing.
    const auto opened = recorded(
        "syscall 990004|syscall 130001|pop_local 1|" + onConnection(130006) + onConnection(130009), { nullString });
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], integer(kDatabaseBroken));
    EXPECT_EQ(shownText(opened[1]), "IM002");

    const int32_t handle = openedHandle(m_connectionString);
    const auto v = recorded("syscall 990004|pop_local 1|push_local 1|syscall 990004|syscall 130003|syscall 990001|"
            + onConnection(130009) + onConnection(130010) + "push_local 1|syscall 990004|syscall 130008|"
            + onConnection(130007) + onConnection(130003, { "SELECT NULL, 'a'" }) + onConnection(130005),
        { integer(handle), nullString, nullString });
    ASSERT_EQ(v.size(), 6u);
    // No statement: the driver's own failure.
    EXPECT_EQ(v[0], integer(-1));
    EXPECT_EQ(shownText(v[1]), "HY000");
    EXPECT_FALSE(shownText(v[2]).empty());
    EXPECT_EQ(shownText(v[3]), ""); // an empty null-value text
    EXPECT_EQ(v[4], integer(0));
    EXPECT_EQ(listOf(v[5]), (Texts { "", "a" }));
}

// Of columns that share a name the row's key names the last; a text holding a zero byte reads as
// far as it.
TEST_F(DatabaseNativesOnSqlite, ColumnsSharingANameAndTextsHoldingAZero)
{
    const int32_t handle = openedHandle(m_connectionString);
    const auto v = recorded("syscall 990004|pop_local 1|"
            + onConnection(130003, { "SELECT 1 AS a, 2 AS a, CAST(x'41004243' AS TEXT) AS b" }) + onConnection(130005),
        { integer(handle) });
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], integer(0));
    EXPECT_EQ(listOf(v[1]), (Texts { "1", "2", "A" }));
    EXPECT_EQ(byKey(v[1], "a"), "2");
    EXPECT_EQ(byKey(v[1], "b"), "A");
}

TEST_F(DatabaseNativesOnSqlite, ArgumentsOfTheWrongTypeAreReportedByTheMachine)
{
    const int32_t handle = openedHandle(m_connectionString);
    struct Case {
        std::string body;
        CVeskoValue result;
        Texts reports; // their beginnings (the handle table's range varies)
    };
    const Case cases[] = {
        { "push_local 1|push_int8 5|syscall 130003|syscall 990001", integer(-1),
            { "Popped wrong type INT32, expected CHAR[]", "Array handle 5 out of range" } },
        { "push_string \"131001\"|syscall 130006|syscall 990001", integer(kDatabaseBroken),
            { "Popped wrong type CHAR[], expected INT32" } },
        { "push_float 1.0|syscall 130012|syscall 990001", integer(0), { "Popped wrong type FLOAT, expected INT32" } },
    };
    for (const Case& c : cases) {
        const MethodOutcome outcome
            = runner.run("", "INT32", "syscall 990004|pop_local 1|" + c.body, { integer(handle) });
        EXPECT_EQ(outcome.values, std::vector<CVeskoValue> { c.result }) << c.body;
        ASSERT_EQ(outcome.errors.size(), c.reports.size()) << c.body;
        for (size_t i = 0; i < c.reports.size(); ++i)
            EXPECT_EQ(outcome.errors[i].rfind(c.reports[i], 0), 0u) << outcome.errors[i];
    }
}

// The engine's shutdown reaches the clean-up through its table of native families.
TEST_F(DatabaseNativesOnSqlite, ShutdownClosesEveryConnectionAndFreesTheEnvironment)
{
    const int32_t first = openedHandle(m_connectionString);
    const int32_t second = openedHandle(m_connectionString);
    ASSERT_NE(odbcEnvironment(), nullptr);
    EXPECT_EQ(databaseConnections().count(), 2u);
    EXPECT_EQ(findDatabase(second), *databaseConnections().begin()); // newest first
    ASSERT_TRUE(setNativeFamilies(engineNativeFamilies()));
    cleanupSyscalls();
    setNativeFamilies({});
    EXPECT_EQ(odbcEnvironment(), nullptr);
    EXPECT_TRUE(databaseConnections().empty());
    EXPECT_EQ(findDatabase(first), nullptr);
    EXPECT_EQ(findDatabase(second), nullptr);
    // Ids go on; a new open makes a new environment.
    const int32_t third = openedHandle(m_connectionString);
    EXPECT_EQ(third, second + 1);
    const auto v = recorded("syscall 990004|pop_local 1|" + onConnection(130006), { integer(third) });
    EXPECT_EQ(v, std::vector<CVeskoValue> { integer(kDatabaseIdle) });
}

TEST(DatabaseNativesLostConnection, ShowsInStateAndDiagnostics)
{
    std::string error;
    ASSERT_TRUE(registerOdbcDrivers(error)) << error;
    registerDatabaseNatives();
    PostgresServer server;
    ASSERT_TRUE(server.start()) << server.error();
    MethodRunner runner;
    MethodOutcome outcome = runner.run("", "INT32",
        "push_string \"" + server.connectionString(kPostgresDriver)
            + "\"|syscall 130001|pop_local 1|push_local 1|syscall 990001|" + onConnection(130003, { "SELECT 1" })
            + onConnection(130006));
    ASSERT_EQ(outcome.values.size(), 3u);
    EXPECT_EQ(outcome.values[1], integer(0));
    EXPECT_EQ(outcome.values[2], integer(kDatabaseQueryStarted));

    server.stop();
    outcome = runner.run("", "INT32",
        "syscall 990004|pop_local 1|" + onConnection(130005) + onConnection(130003, { "SELECT 2" })
            + onConnection(130006) + onConnection(130009) + onConnection(130010) + onConnection(130003, { "SELECT 3" })
            + onConnection(130006) + onConnection(130009),
        { outcome.values[0] });
    EXPECT_EQ(outcome.errors, Texts {});
    const auto& v = outcome.values;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(listOf(v[0]), Texts { "1" }); // already on this side
    // A failed statement leaves the connection Idle; the SQL state tells a lost connection.
    EXPECT_EQ(v[1], integer(-1));
    EXPECT_EQ(v[2], integer(kDatabaseIdle));
    EXPECT_EQ(shownText(v[3]).size(), 5u);
    EXPECT_FALSE(shownText(v[4]).empty());
    EXPECT_EQ(v[5], integer(-1));
    EXPECT_EQ(v[6], integer(kDatabaseIdle));
    EXPECT_EQ(shownText(v[7]), "08S01");
    cleanupDatabases();
}

}
