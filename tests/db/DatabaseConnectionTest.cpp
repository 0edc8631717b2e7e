// PDatabaseConnection over the real SQLite ODBC driver: buffer sizes, states through a statement's
// life, NULL against the text "NULL", values longer than their buffers, names, diagnostics, calls
// a cancel refuses, a missing driver manager and the shared environment.
#include "db/DatabaseConnection.h"
#include "db/CancellableCall.h"
#include "db/ColumnBufferSize.h"
#include "db/Database.h"
#include "db/OdbcEnvironment.h"
#include "db/OdbcLibrary.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "support/DatabasePeers.h"
#include "support/FileTestKit.h"
#include "support/OdbcDrivers.h"

namespace {

using Row = std::vector<std::string>;

Row nextRow(PDatabaseConnection& connection)
{
    const auto values = connection.fetch();
    return Row(values.begin(), values.end());
}

std::vector<Row> remainingRows(PDatabaseConnection& connection)
{
    std::vector<Row> rows;
    for (Row row = nextRow(connection); !row.empty(); row = nextRow(connection))
        rows.push_back(row);
    return rows;
}

class SqliteConnection : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(registerOdbcDrivers(error)) << error;
        m_file = makeTestFolder() + "/test.db";
        ASSERT_TRUE(db.open(7, sqliteConnectionString(m_file).c_str(), "NULL")) << db.errorMessage();
    }

    void run(const std::string& sql) { ASSERT_EQ(db.execute(sql.c_str()), 0) << sql << ": " << db.errorMessage(); }

    PDatabaseConnection db;
    std::string m_file;
};

TEST(ColumnBufferSize, ByTypeAndReportedSize)
{
    struct Case {
        int type;
        uint64_t size;
        int bytes;
    };
    const Case cases[] = {
        { SQL_CHAR, 10, 11 },
        { SQL_VARCHAR, 40, 41 },
        { SQL_LONGVARCHAR, 8190, 8191 },
        { SQL_NUMERIC, 10, 13 },
        { SQL_DECIMAL, 5, 8 },
        { SQL_INTEGER, 10, 12 },
        { SQL_SMALLINT, 5, 7 },
        { SQL_TINYINT, 3, 5 },
        { SQL_BIGINT, 19, 21 },
        { SQL_BIT, 1, 2 },
        { SQL_GUID, 36, 37 },
        { SQL_FLOAT, 15, 25 },
        { SQL_DOUBLE, 54, 25 },
        { SQL_REAL, 24, 15 },
        { SQL_TYPE_DATE, 10, 11 },
        { SQL_TYPE_TIME, 8, 10 },
        { SQL_TYPE_TIMESTAMP, 26, 21 },
        { 9, 10, 1024 }, // the older date code
        { SQL_WVARCHAR, 20, 1024 },
        { SQL_LONGVARBINARY, 0, 1024 },
        // Long text as drivers report it: no 16-bit wrap, at most the largest buffer.
        { SQL_LONGVARCHAR, 65536, kLargestColumnBuffer },
        { SQL_VARCHAR, 65535, kLargestColumnBuffer },
        { SQL_LONGVARCHAR, 2147483647, kLargestColumnBuffer },
        { SQL_LONGVARCHAR, 1073741823, kLargestColumnBuffer },
        { SQL_LONGVARCHAR, uint64_t(1) << 40, kLargestColumnBuffer },
        { SQL_NUMERIC, uint64_t(1) << 40, kLargestColumnBuffer },
        { SQL_VARCHAR, UINT64_MAX, kLargestColumnBuffer },
        // Unknown size.
        { SQL_VARCHAR, 0, 1024 },
        { SQL_NUMERIC, 0, 1024 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(columnBufferSize(c.type, c.size), c.bytes) << "type " << c.type << " size " << c.size;
}

TEST_F(SqliteConnection, StatementLifeAndRowCounts)
{
    EXPECT_EQ(db.id(), 7);
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_STREQ(db.nullValue(), "NULL");

    run("CREATE TABLE customers (id INTEGER, CustName VARCHAR(20), flag BIT)");
    EXPECT_EQ(db.state(), kDatabaseQueryStarted);
    EXPECT_EQ(db.columnCount(), 0);
    // No result set: no row, and the statement is over.
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_STREQ(db.sqlState(), "");

    run("INSERT INTO customers VALUES (1, 'Ann', 1), (2, 'Bob', 0), (3, NULL, NULL)");
    EXPECT_EQ(db.rowCount(), 3);
    run("UPDATE customers SET CustName = 'Cy' WHERE id = 99");
    EXPECT_EQ(db.rowCount(), 0);
    EXPECT_EQ(db.state(), kDatabaseQueryStarted);
    EXPECT_STREQ(db.sqlState(), "");
    EXPECT_EQ(db.errorMessage(), "");
    run("UPDATE customers SET flag = 1 WHERE id <= 2");
    EXPECT_EQ(db.rowCount(), 2);

    run("SELECT id, CustName, flag FROM customers ORDER BY id");
    EXPECT_EQ(db.state(), kDatabaseQueryStarted);
    EXPECT_EQ(db.columnCount(), 3);
    const auto names = db.columnNames();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (Row { "id", "custname", "flag" }));
    EXPECT_EQ(nextRow(db), (Row { "1", "Ann", "1" }));
    EXPECT_EQ(db.state(), kDatabaseFetchingRows);
    EXPECT_EQ(remainingRows(db), (std::vector<Row> { { "2", "Bob", "1" }, { "3", "NULL", "NULL" } }));
    EXPECT_EQ(db.state(), kDatabaseIdle);
    // After the end: still no row, and the names stay until the next statement.
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_EQ(db.columnNames().size(), 3u);

    // A new statement in the middle of a result ends that result.
    run("SELECT id FROM customers");
    EXPECT_EQ(nextRow(db), Row { "1" });
    run("SELECT CustName FROM customers WHERE id = 2");
    EXPECT_EQ(remainingRows(db), std::vector<Row> { { "Bob" } });
}

TEST_F(SqliteConnection, NullIsToldFromTheTextNull)
{
    run("CREATE TABLE t (a TEXT, b INTEGER, c BIT)");
    run("INSERT INTO t VALUES ('NULL', NULL, NULL), (NULL, 5, 1)");
    db.setNullValue("-");
    EXPECT_STREQ(db.nullValue(), "-");
    run("SELECT a, b, c FROM t ORDER BY rowid");
    EXPECT_EQ(remainingRows(db), (std::vector<Row> { { "NULL", "-", "-" }, { "-", "5", "1" } }));

    // A null-value text longer than every column's buffer is given whole.
    const std::string longNull(3000, '#');
    db.setNullValue(longNull.c_str());
    run("SELECT b, c FROM t ORDER BY rowid");
    EXPECT_EQ(nextRow(db), (Row { longNull, longNull }));
    // Set in the middle of a result, it holds from the next row on.
    run("SELECT b FROM t ORDER BY b DESC");
    EXPECT_EQ(nextRow(db), Row { "5" });
    db.setNullValue("");
    EXPECT_EQ(nextRow(db), Row { "" });
    db.setNullValue(nullptr);
    EXPECT_EQ(db.nullValue(), nullptr);
}

TEST_F(SqliteConnection, ValuesAreReadWhole)
{
    // SQLite reports TEXT as 65536 long and keeps any value in any column: a declared size
    // bounds nothing.
    const std::string longText = patternText(70000);
    const std::string midText = patternText(9000);
    run("CREATE TABLE t (short TEXT, long TEXT, small VARCHAR(5), num INTEGER, bytes BLOB, tail INTEGER)");
    run("INSERT INTO t VALUES ('hello', '" + longText + "', '" + midText
        + "', 'a text of thirty characters...', X'00FF10',"
          " 12345678901234567)");
    run("SELECT short, long, small, num, bytes, tail FROM t");
    EXPECT_EQ(nextRow(db),
        (Row { "hello", longText, midText, "a text of thirty characters...", "X'00FF10'", "12345678901234567" }));
    EXPECT_STREQ(db.sqlState(), ""); // the truncations of the bound buffers were mended
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.state(), kDatabaseIdle);
}

// Scripts hold Windows-1252 bytes: they reach the database and come back as they are, in values
// and in names.
TEST_F(SqliteConnection, TextBytesPassUnchanged)
{
    std::string bytes;
    for (int c = 0x20; c <= 0xff; ++c)
        if (c != '\'')
            bytes += char(c);
    run("CREATE TABLE t (v TEXT)");
    run("INSERT INTO t VALUES ('" + bytes + "')");
    run("SELECT v, v AS caf\xe9 FROM t");
    EXPECT_EQ(nextRow(db), (Row { bytes, bytes }));
    EXPECT_EQ(db.columnNames()[1], "caf\xe9");
    // As stored: SQLite's own hex of the value, read by Python's sqlite3.
    std::string hex;
    for (const char c : bytes)
        hex += "0123456789ABCDEF"[(unsigned char)c >> 4] + std::string(1, "0123456789ABCDEF"[c & 15]);
    EXPECT_EQ(pythonSqliteText(m_file, "SELECT hex(v) FROM t"), hex);
}

TEST_F(SqliteConnection, LongColumnNamesAreKeptWhole)
{
    const std::string name = "Col_" + std::string(300, 'X');
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    run("SELECT 1 AS " + name + ", 2 AS \"MiXeD Case\"");
    const auto names = db.columnNames();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (Row { lower, "mixed case" }));
}

TEST_F(SqliteConnection, FailuresLeaveTheDriversDiagnostic)
{
    run("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    EXPECT_EQ(db.execute("SELEC 1"), -1);
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_STREQ(db.sqlState(), "HY000");
    EXPECT_NE(db.errorMessage().find("syntax error"), std::string::npos) << db.errorMessage();
    EXPECT_EQ(db.nativeError(), 1);
    // No statement is left open: a fetch finds nothing and keeps the diagnostic.
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_STREQ(db.sqlState(), "HY000");

    EXPECT_EQ(db.execute("SELECT * FROM missing"), -1);
    EXPECT_NE(db.errorMessage().find("no such table"), std::string::npos) << db.errorMessage();
    // A statement that runs clears it.
    run("SELECT 1");
    EXPECT_STREQ(db.sqlState(), "");
    EXPECT_EQ(db.errorMessage(), "");
    EXPECT_EQ(db.nativeError(), 0);

    EXPECT_EQ(db.execute(nullptr), -1);
    EXPECT_STREQ(db.sqlState(), "HY009");
}

// The cancel check as the engine installs it, answering what the test sets.
bool cancelRequested = false;
bool answerCancelRequested()
{
    return cancelRequested;
}

class CancelledCalls : public SqliteConnection {
protected:
    void SetUp() override
    {
        SqliteConnection::SetUp();
        cancelRequested = false;
        setDatabaseCancelCheck(answerCancelRequested);
    }
    void TearDown() override { setDatabaseCancelCheck(nullptr); }

    int markCount()
    {
        cancelRequested = false;
        run("SELECT count(*) FROM marks");
        const Row row = nextRow(db);
        return row.empty() ? -1 : std::stoi(row[0]);
    }
};

// Once a cancel is asked for, a call that has not begun is not made: it fails with HY008 and the
// statement has no effect; until then, calls run as ever.
TEST_F(CancelledCalls, CallsAfterTheRequestAreNotMade)
{
    run("CREATE TABLE marks (what TEXT)");
    run("INSERT INTO marks VALUES ('before')");
    EXPECT_EQ(db.rowCount(), 1);

    cancelRequested = true;
    EXPECT_EQ(db.execute("INSERT INTO marks VALUES ('after')"), -1);
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_STREQ(db.sqlState(), "HY008");
    EXPECT_EQ(db.errorMessage(), "PDatabaseConnection::Execute - Error operation canceled.");
    EXPECT_EQ(db.nativeError(), 0);
    EXPECT_EQ(markCount(), 1);

    // A result whose rows are asked for after the request: the fetch is not made either.
    run("SELECT what FROM marks");
    cancelRequested = true;
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.state(), kDatabaseIdle);
    EXPECT_STREQ(db.sqlState(), "HY008");
    EXPECT_EQ(db.errorMessage(), "PDatabaseConnection::Fetch - Error operation canceled.");
    cancelRequested = false;
    EXPECT_TRUE(db.fetch().empty()) << "the statement was ended";
}

TEST(DatabaseConnection, RefusedOpens)
{
    std::string error;
    ASSERT_TRUE(registerOdbcDrivers(error)) << error;
    struct Case {
        std::string connectionString;
        const char* sqlState;
        // The driver manager's loader (null: unixODBC's) and the message expected (null: the driver's).
        OdbcLoader loader = nullptr;
        const char* message = nullptr;
    };
    const OdbcLoader missingDriverManager = []() -> const OdbcFunctions* { return nullptr; };
    const Case cases[] = {
        { "Driver=No Such Driver;Database=x", "01000" },
        { "DSN=nothing", "IM002" },
        { "", "IM002" },
        { sqliteConnectionString("/nonexistent/folder/test.db"), "HY000" },
        { sqliteConnectionString(":memory:"), "", missingDriverManager,
            "PDatabaseConnection::Open - Error unable to load libodbc.so.2." },
    };
    for (const Case& c : cases) {
        installOdbcLoader(c.loader);
        PDatabaseConnection db;
        EXPECT_FALSE(db.open(3, c.connectionString.c_str(), "NULL")) << c.connectionString;
        EXPECT_EQ(db.state(), kDatabaseBroken);
        EXPECT_EQ(db.id(), 3);
        EXPECT_STREQ(db.sqlState(), c.sqlState) << c.connectionString;
        if (c.message)
            EXPECT_EQ(db.errorMessage(), c.message);
        else
            EXPECT_FALSE(db.errorMessage().empty());
        // The connection keeps what the open was given, as every refused open does.
        ASSERT_NE(db.nullValue(), nullptr) << c.connectionString;
        EXPECT_STREQ(db.nullValue(), "NULL") << c.connectionString;
        // Nothing to run on: the failure is reported and the state stays Broken.
        EXPECT_EQ(db.execute("SELECT 1"), -1);
        EXPECT_EQ(db.state(), kDatabaseBroken);
        EXPECT_STREQ(db.sqlState(), c.sqlState);
        EXPECT_TRUE(db.fetch().empty());
        db.close();
        EXPECT_EQ(db.state(), kDatabaseBroken);
    }
    installOdbcLoader(nullptr);
}

TEST_F(SqliteConnection, CloseAndReopen)
{
    run("CREATE TABLE t (v TEXT)");
    run("INSERT INTO t VALUES ('kept')");
    run("SELECT v FROM t");
    db.close();
    EXPECT_EQ(db.state(), kDatabaseQueryStarted); // close leaves the state
    EXPECT_EQ(db.nullValue(), nullptr);
    EXPECT_TRUE(db.columnNames().empty());
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.execute("SELECT 1"), -1);

    ASSERT_TRUE(db.open(8, sqliteConnectionString(m_file).c_str(), "?"));
    EXPECT_EQ(db.id(), 8);
    EXPECT_EQ(db.state(), kDatabaseIdle);
    run("SELECT v, NULL FROM t");
    EXPECT_EQ(nextRow(db), (Row { "kept", "?" }));
}

TEST_F(SqliteConnection, EnvironmentIsMadeAgainAfterItIsFreed)
{
    db.close();
    ASSERT_NE(odbcEnvironment(), nullptr);
    odbcEnvironmentFree();
    EXPECT_EQ(odbcEnvironment(), nullptr);
    odbcEnvironmentFree(); // a second free does nothing
    CDatabase database;
    ASSERT_TRUE(database.open(sqliteConnectionString(m_file).c_str(), 9));
    EXPECT_NE(odbcEnvironment(), nullptr);
    EXPECT_EQ(database.id(), 9);
    EXPECT_STREQ(database.nullValue(), "NULL");
    EXPECT_EQ(database.execute("SELECT 41 + 1 AS Answer"), 0);
    EXPECT_EQ(database.columnCount(), 1);
    EXPECT_EQ(database.columnNames()[0], "answer");
    EXPECT_EQ(database.fetch()[0], "42");
    database.close();
    odbcEnvironmentFree();
}

}
