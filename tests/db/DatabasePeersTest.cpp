// PDatabaseConnection against independent readers of the same data, on SQLite and on a throwaway
// PostgreSQL server: every column text of a table of types as isql prints it, a 70,000-character
// text whole as psql and Python's sqlite3 give it, failures with pyodbc's diagnostics; and a
// PostgreSQL server stopped under an open connection.
#include "db/DatabaseConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/DatabaseBackends.h"
#include "support/DatabasePeers.h"
#include "support/FileTestKit.h"
#include "support/OdbcDrivers.h"
#include "support/PostgresServer.h"

namespace {

using Row = std::vector<std::string>;

// fetch returns an empty vector once the result is used up, which ends the loop; a row with no
// columns would end it too.
std::vector<Row> allRows(PDatabaseConnection& connection)
{
    std::vector<Row> rows;
    for (auto values = connection.fetch(); !values.empty(); values = connection.fetch())
        rows.emplace_back(values.begin(), values.end());
    return rows;
}

// Each test runs once per backend on a fresh empty database; db is opened in SetUp, so every test
// starts with a live connection.
class DatabasePeers : public testing::TestWithParam<DatabaseBackend> {
protected:
    void SetUp() override
    {
        const EmptyDatabase database = emptyDatabase(GetParam());
        ASSERT_FALSE(database.connectionString.empty()) << database.error;
        m_connectionString = database.connectionString;
        m_sqliteFile = database.sqliteFile;
        postgres = database.server;
        // Handle 1, and "NULL" as the text that a NULL column comes back as, which the tests below
        // compare against.
        ASSERT_TRUE(db.open(1, m_connectionString.c_str(), "NULL")) << db.errorMessage();
    }

    bool sqlite() const { return GetParam() == DatabaseBackend::Sqlite; }

    // A failing ASSERT in a helper leaves only the helper, so the calling test goes on after the
    // failure is recorded.
    void run(const std::string& sql) { ASSERT_EQ(db.execute(sql.c_str()), 0) << sql << ": " << db.errorMessage(); }

    PDatabaseConnection db;
    std::string m_sqliteFile;
    std::string m_connectionString;
    // Used only on the PostgreSQL backend, for psql and for the server's port.
    PostgresServer* postgres = nullptr;
};

TEST_P(DatabasePeers, ColumnTextsAsIsqlPrintsThem)
{
    const std::string longText = patternText(70000);
    // The rows differ by backend: SQLite takes X'..' blobs and 1/0 as booleans, while PostgreSQL
    // takes bytea '\x..' and true/false. PostgreSQL's REAL is single precision, so its most
    // negative value is -3.4e+38 instead of -3.5e+38, and its timestamps keep microseconds.
    if (sqlite()) {
        run("CREATE TABLE types (k INTEGER, i INTEGER, b BIGINT, n NUMERIC(10,2), r REAL, d DATE, ts TIMESTAMP,"
            " bo BOOLEAN, by BLOB, t TEXT, lt TEXT)");
        run("INSERT INTO types VALUES (1, 42, 9000000000, 12.5, 1.25, '2024-01-02', '2024-01-02 03:04:05', 1,"
            " X'0102FF', 'hello', '"
            + longText + "')");
        run("INSERT INTO types VALUES (2, -2147483648, -9223372036854775808, -99999999.99, -3.5e+38, '1999-12-31',"
            " '2024-02-29 23:59:59.125', 0, X'', '', 'short')");
    } else {
        run("CREATE TABLE types (k INTEGER, i INTEGER, b BIGINT, n NUMERIC(10,2), r REAL, d DATE, ts TIMESTAMP,"
            " bo BOOLEAN, by BYTEA, t TEXT, lt TEXT)");
        run("INSERT INTO types VALUES (1, 42, 9000000000, 12.5, 1.25, '2024-01-02', '2024-01-02 03:04:05', true,"
            " '\\x0102ff', 'hello', '"
            + longText + "')");
        run("INSERT INTO types VALUES (2, -2147483648, -9223372036854775808, -99999999.99, -3.4e+38, '1999-12-31',"
            " '2024-02-29 23:59:59.123456', false, '\\x', '', 'short')");
    }
    // Row 3 has NULL in every column but the key, so the loop below treats columns 1 to 10 of row
    // index 2 as NULLs.
    run("INSERT INTO types VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");

    const std::string query = "SELECT k, i, b, n, r, d, ts, bo, by, t, lt FROM types ORDER BY k";
    run(query);
    const std::vector<Row> ours = allRows(db);
    // isql, reading through the same connection string, is the independent reference for every
    // column's text.
    const std::vector<Row> peer = isqlRows(m_connectionString, query);
    ASSERT_EQ(ours.size(), 3u);
    ASSERT_EQ(peer.size(), 3u);
    // For each of the 3 rows and 11 columns, ours must equal isql's field, except that a NULL
    // reads "NULL" on our side and an empty field in isql.
    for (size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(ours[r].size(), 11u);
        ASSERT_EQ(peer[r].size(), 11u) << "isql row " << r;
        for (size_t c = 0; c < ours[r].size(); ++c) {
            // isql prints NULL as an empty field; the empty texts of row 2 are no NULLs.
            const bool isNull = r == 2 && c > 0;
            EXPECT_EQ(ours[r][c], isNull ? std::string("NULL") : peer[r][c]) << "row " << r << " column " << c;
            if (isNull) {
                EXPECT_EQ(peer[r][c], "");
            }
        }
    }
    EXPECT_EQ(ours[0][1], "42");
    EXPECT_EQ(ours[0][9], "hello");
    // The 70,000-character text must come back whole, not cut at any fetch buffer.
    EXPECT_EQ(ours[0][10], longText);
    EXPECT_EQ(ours[1][9], "");
    // Longer than the timestamp's buffer: read again whole.
    EXPECT_EQ(ours[1][6], sqlite() ? "2024-02-29 23:59:59.125" : "2024-02-29 23:59:59.123456");

    // The long text whole, as PostgreSQL's own client or Python's sqlite3 reads it.
    const std::string single = "SELECT lt FROM types WHERE k = 1";
    run(single);
    const auto values = db.fetch();
    ASSERT_EQ(values.size(), 1u);
    // psql ends its output with a newline, hence the added "\n" when comparing on PostgreSQL.
    const std::string fetched(values[0]);
    if (sqlite())
        EXPECT_EQ(fetched, pythonSqliteText(m_sqliteFile, single));
    else
        EXPECT_EQ(fetched + "\n", postgres->psql(single + ";"));
    EXPECT_EQ(fetched, longText);
}

TEST_P(DatabasePeers, StatementsAndTheirCounts)
{
    run("CREATE TABLE items (id INTEGER, Label VARCHAR(10))");
    // A CREATE yields no result columns.
    EXPECT_EQ(db.columnCount(), 0);
    run("INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, NULL)");
    EXPECT_EQ(db.rowCount(), 3);
    // An UPDATE that matches nothing still succeeds with a count of 0 and leaves the connection
    // Query Started with an empty SQL state; the empty fetch that follows ends the result and
    // makes it Idle.
    run("UPDATE items SET Label = 'none' WHERE id = 42");
    EXPECT_EQ(db.rowCount(), 0);
    EXPECT_EQ(db.state(), kDatabaseQueryStarted);
    EXPECT_STREQ(db.sqlState(), "");
    EXPECT_TRUE(db.fetch().empty());
    EXPECT_EQ(db.state(), kDatabaseIdle);
    run("UPDATE items SET Label = 'many' WHERE id >= 2");
    EXPECT_EQ(db.rowCount(), 2);
    run("SELECT id, Label FROM items ORDER BY id");
    ASSERT_EQ(db.columnNames().size(), 2u);
    // The column declared as Label is reported as label on both backends.
    EXPECT_EQ(db.columnNames()[1], "label");
    EXPECT_EQ(allRows(db), (std::vector<Row> { { "1", "one" }, { "2", "many" }, { "3", "many" } }));
    EXPECT_EQ(db.state(), kDatabaseIdle);
    // The first DELETE removes all 3 rows, and the second, finding none, counts 0.
    run("DELETE FROM items");
    EXPECT_EQ(db.rowCount(), 3);
    run("DELETE FROM items");
    EXPECT_EQ(db.rowCount(), 0);
    if (!sqlite()) {
        // A statement that succeeds with information keeps the driver's record.
        run("DROP TABLE IF EXISTS nothing_here");
        // A PostgreSQL notice comes with SQL state 00000 and the driver's text, here the skipped
        // DROP.
        EXPECT_STREQ(db.sqlState(), "00000");
        EXPECT_NE(db.errorMessage().find("does not exist, skipping"), std::string::npos) << db.errorMessage();
    }
}

TEST_P(DatabasePeers, FailuresAsPyodbcReportsThem)
{
    run("CREATE TABLE uniq (id INTEGER PRIMARY KEY)");
    run("INSERT INTO uniq VALUES (1)");
    // These fail on both backends; division by zero and the bad cast are added only for
    // PostgreSQL, since SQLite gives NULL for 1/0 and has no :: cast.
    std::vector<std::string> statements
        = { "SELEC 1", "SELECT * FROM missing", "INSERT INTO uniq VALUES (1)", "SELECT nothing FROM uniq" };
    if (!sqlite()) {
        statements.push_back("SELECT 1 / 0");
        statements.push_back("SELECT 'abc'::integer");
    }
    // One probe names a driver that is not there; the other names a SQLite file in a folder that
    // does not exist, or a PostgreSQL database that does not exist on the running server.
    std::vector<std::string> refused = { "Driver=No Such Driver;Database=x" };
    refused.push_back(sqlite() ? sqliteConnectionString("/nonexistent/folder/x.db")
                               : "Driver=" + std::string(kPostgresDriver)
                + ";Server=127.0.0.1;Port=" + std::to_string(postgres->port()) + ";Database=nosuch;Uid=postgres");

    // A probe with empty sql only tries to connect; the rest run their statement on the test's own
    // connection string.
    std::vector<PeerProbe> probes;
    for (const std::string& sql : statements)
        probes.push_back({ m_connectionString, sql });
    for (const std::string& connectionString : refused)
        probes.push_back({ connectionString, "" });
    // pyodbc's diagnostics are indexed in step with probes, one for each.
    const std::vector<PeerDiagnostic> peers = pyodbcFailures(probes);

    for (size_t i = 0; i < probes.size(); ++i) {
        const PeerProbe& probe = probes[i];
        const PeerDiagnostic& peer = peers[i];
        // Each refused probe uses a fresh connection, so the shared db stays open for the
        // statement probes.
        PDatabaseConnection refusing;
        PDatabaseConnection& ours = probe.sql.empty() ? refusing : db;
        if (probe.sql.empty()) {
            EXPECT_FALSE(ours.open(2, probe.connectionString.c_str(), "NULL")) << probe.connectionString;
            EXPECT_EQ(ours.state(), kDatabaseBroken);
        } else {
            EXPECT_EQ(ours.execute(probe.sql.c_str()), -1) << probe.sql;
            // A failed statement leaves the connection Idle; only a failed open makes it Broken.
            EXPECT_EQ(ours.state(), kDatabaseIdle);
        }
        const std::string what = probe.sql.empty() ? probe.connectionString : probe.sql;
        ASSERT_TRUE(peer.failed) << what << ": pyodbc said " << peer.text;
        // SQL state, native error and message must each match what pyodbc reported for the same
        // probe.
        EXPECT_STREQ(ours.sqlState(), peer.sqlState.c_str()) << what;
        EXPECT_EQ(ours.nativeError(), peer.nativeError) << what;
        EXPECT_EQ(ours.errorMessage(), peer.message) << what;
    }
}

// Instantiates the suite once for SQLite and once for PostgreSQL, naming each case with
// databaseBackendName.
INSTANTIATE_TEST_SUITE_P(
    Drivers, DatabasePeers, testing::Values(DatabaseBackend::Sqlite, DatabaseBackend::Postgres), databaseBackendName);

// A statement that fails for want of the connection leaves the connection Idle like any other
// failure; the driver's SQL state says why.
TEST(DatabaseLostConnection, ServerStoppedUnderAnOpenConnection)
{
    std::string error;
    ASSERT_TRUE(registerOdbcDrivers(error)) << error;
    PostgresServer server;
    ASSERT_TRUE(server.start()) << server.error();
    // Rows asked of the server one by one (a cursor), so that a fetch goes to the server too.
    PDatabaseConnection executing, fetching;
    ASSERT_TRUE(executing.open(1, server.connectionString(kPostgresDriver).c_str(), "NULL"))
        << executing.errorMessage();
    ASSERT_TRUE(fetching.open(2, (server.connectionString(kPostgresDriver) + ";UseDeclareFetch=1;Fetch=1").c_str(),
        "NULL")) << fetching.errorMessage();
    ASSERT_EQ(fetching.execute("SELECT g FROM generate_series(1, 100) AS g"), 0) << fetching.errorMessage();
    // The first row must arrive before the server stops, so the cursor is open on the server when
    // it goes away.
    ASSERT_EQ(fetching.fetch()[0], "1");

    server.stop();
    struct Case {
        const char* what;
        std::function<bool()> fails;
        PDatabaseConnection& connection;
    };
    const Case cases[] = {
        { "execute", [&] { return executing.execute("SELECT 1") == -1; }, executing },
        { "fetch", [&] {
             // The one row already on this side may still come.
             for (int i = 0; i < 3; ++i)
                 if (fetching.fetch().empty())
                     return true;
             return false;
         }, fetching },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(c.connection.state(), kDatabaseIdle) << c.what;
        const std::string state = c.connection.sqlState();
        // 08S01 is a lost link and 57P01 is PostgreSQL's administrator shutdown; which one comes
        // depends on when the server's shutdown reaches the connection.
        EXPECT_TRUE(state == "08S01" || state == "57P01") << c.what << ": " << state;
        EXPECT_FALSE(c.connection.errorMessage().empty()) << c.what;
    }
    // Once the link is lost, a further statement fails at once with 08S01, and the connection
    // still stays Idle.
    EXPECT_EQ(executing.execute("SELECT 2"), -1);
    EXPECT_EQ(executing.state(), kDatabaseIdle);
    EXPECT_STREQ(executing.sqlState(), "08S01");
    EXPECT_TRUE(executing.fetch().empty());
    // Closing a connection whose server is gone still ends in Idle.
    executing.close();
    EXPECT_EQ(executing.state(), kDatabaseIdle);
}

}
