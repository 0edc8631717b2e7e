// Titles run by the engine executable that use a database through the natives: on SQLite, the
// family comes from the engine's table, the first open of the run gets the handle 131001, and the
// connection the title leaves open is closed by the shutdown; on a throwaway PostgreSQL server,
// quit signals that arrive while a statement keeps the title waiting or between two statements.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/QuitSignal.h"
#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OdbcDrivers.h"
#include "support/OwnedChild.h"
#include "support/PostgresServer.h"

namespace {

// Script lines that print "t: <label> " followed by the INT32 on top of the stack.
std::string printInt(const std::string& label)
{
    return "  itos\n  pop_local 3\n  push_string \"t: " + label + " \"\n  push_local 3\n  add_str\n  debugprint\n";
}

// Script lines that open a connection with the connection string into local 1.
std::string openConnection(const std::string& connectionString)
{
    return "  push_string \"" + connectionString + "\"\n  syscall 130001\n  pop_local 1\n";
}

// Script lines that run sql on the connection in local 1 and print the result.
std::string execute(const std::string& sql)
{
    return "  push_local 1\n  push_string \"" + sql + "\"\n  syscall 130003\n" + printInt("execute");
}

// Script lines that print "t: sql state " followed by the last SQL state of the connection in local 1.
std::string printSqlState()
{
    return "  push_string \"t: sql state \"\n  push_local 1\n  syscall 130009\n  add_str\n  debugprint\n";
}

// Script lines that print "t: state " followed by the state of the connection in local 1.
std::string printState()
{
    return "  push_local 1\n  syscall 130006\n" + printInt("state");
}

// Script lines that fetch a row and print "t: row " followed by its first column.
std::string printFirstColumn()
{
    return "  push_string \"t: row \"\n  push_local 1\n  syscall 130005\n  array_first\n  add_str\n  debugprint\n";
}

// The lines the title printed with "t: ".
std::vector<std::string> printedLines(const EngineRun& run)
{
    std::vector<std::string> printed;
    size_t at = 0;
    for (size_t end; (end = run.errorOutput.find('\n', at)) != std::string::npos; at = end + 1)
        if (run.errorOutput.compare(at, 3, "t: ") == 0)
            printed.push_back(run.errorOutput.substr(at, end - at));
    return printed;
}

TEST(DatabaseTitle, ConnectsRunsStatementsAndReadsRows)
{
    std::string error;
    ASSERT_TRUE(registerOdbcDrivers(error)) << error;
    const std::string connectionString = sqliteConnectionString(makeTestFolder() + "/title.db");
    const std::string source = ".class t\n.method boot()V script static\n.locals INT32 CHAR[][] CHAR[]\n"
                               "  push_string \""
        + connectionString + "\"\n  syscall 130001\n  dup\n  pop_local 1\n" + printInt("handle")
        + execute("CREATE TABLE people (name TEXT)") + execute("INSERT INTO people VALUES ('Ann'), (NULL)")
        + execute("UPDATE people SET name = 'Cy' WHERE name = 'nobody'") + "  push_local 1\n  syscall 130012\n"
        + printInt("rows") + execute("SELECT name FROM people ORDER BY rowid") + printFirstColumn() + printFirstColumn()
        + printState() + "  push_int8 0\n  quit\n  end\n";
    const std::string folder = makeTitleFolder("t", titleLumps("t", "", source));
    const EngineRun run = runTitle(folder, "t", {});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;

    const std::vector<std::string> expected = { "t: handle 131001", "t: execute 0", "t: execute 0", "t: execute 0",
        "t: rows 0", "t: execute 0", "t: row Ann", "t: row NULL", "t: state 1003" };
    EXPECT_EQ(printedLines(run), expected) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Sanitizer"), std::string::npos) << run.errorOutput;
}

// A title whose boot runs a statement of a minute on the server and prints what came of it; its
// unboot()V says that it ran.
std::string sleepingTitle(const std::string& connectionString)
{
    return ".class t\n.method unboot()V script static\n  push_string \"t: unboot\"\n  debugprint\n  end\n"
           ".method boot()V script static\n.locals INT32 CHAR[][] CHAR[]\n"
        + openConnection(connectionString) + execute("SELECT pg_sleep(60)") + printSqlState() + printState()
        + "  end\n";
}

// The process id of the server's backend that runs the title's statement, once it runs; 0 when
// none does within half a minute.
int sleepingBackend(const PostgresServer& server)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string pid = server.psql("SELECT pid FROM pg_stat_activity WHERE state = 'active'"
                                            " AND query LIKE '%pg_sleep(60)%' AND pid <> pg_backend_pid();");
        if (std::atoi(pid.c_str()) > 0)
            return std::atoi(pid.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

class DatabaseQuitSignals : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!PostgresServer::installed() || !registerOdbcDrivers(error))
            GTEST_SKIP() << "PostgreSQL's server or its ODBC driver is not installed (postgresql, odbc-postgresql)";
        ASSERT_TRUE(server.start()) << server.error();
        folder = makeTitleFolder("t", titleLumps("t", "", sleepingTitle(server.connectionString(kPostgresDriver))));
    }

    void TearDown() override
    {
        // A backend left stopped would outlive the server's shutdown.
        if (stoppedBackend > 0)
            kill(stoppedBackend, SIGCONT);
    }

    PostgresServer server;
    std::string folder;
    pid_t stoppedBackend = 0;
};

// A title whose boot, once the file "go" exists in its folder, runs two statements one after the
// other in the same slice, each leaving a mark when it runs to its end, the first after sleeping
// for the given seconds; it prints what came of each and the state. Its unboot()V says that it ran
// and leaves a mark of its own on a connection of its own.
std::string statementsInARowTitle(const std::string& connectionString, int sleepSeconds)
{
    return ".class t\n.method unboot()V script static\n.locals INT32 CHAR[][] CHAR[]\n"
           "  push_string \"t: unboot\"\n  debugprint\n"
        + openConnection(connectionString) + execute("INSERT INTO marks VALUES ('unboot')")
        + "  end\n.method boot()V script static\n.locals INT32 CHAR[][] CHAR[]\n" + openConnection(connectionString)
        + "  push_string \"t: ready\"\n  debugprint\n" + "wait:\n  push_string \"go\"\n  syscall 20006\n  if_neq wait\n"
        + execute("INSERT INTO marks SELECT 'slept' FROM pg_sleep(" + std::to_string(sleepSeconds) + ")")
        + printSqlState() + execute("INSERT INTO marks VALUES ('after')") + printSqlState() + printState() + "  end\n";
}

// Waits until the running title has printed line; false when it does not within half a minute.
bool waitForLine(const std::string& folder, const std::string& line)
{
    return waitFor(
        [&] { return errorOutputSoFar(folder).find(line + "\n") != std::string::npos; }, std::chrono::seconds(30));
}

// Whether the running engine has a thread of that name.
bool hasThread(pid_t engine, const std::string& name)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(engine) + "/task", error))
        if (readHostFile(task.path().string() + "/comm") == name + "\n")
            return true;
    return false;
}

// Waits until the engine's quit watcher has run and its thread ended; false when that does not
// happen within half a minute.
bool waitForTheWatcher(pid_t engine)
{
    return waitFor([&] { return !hasThread(engine, kWatcherThreadName); }, std::chrono::seconds(30));
}

// Lets the title's boot go on to its statements.
void letTheStatementsRun(const std::string& folder)
{
    writeHostFile(folder + "/go", "");
}

// One SIGTERM ends the title at its quit without waiting for a statement: one in progress is
// cancelled by the server ("query canceled"), and one that has not begun when the signal comes is
// not begun (HY008), the signal having come between two statements or during the one before.
// Without a signal both statements run to their ends. Neither cancelled statement leaves a mark;
// the cancel is over once the quit begins, and unboot()V's statement runs.
TEST_F(DatabaseQuitSignals, OneSignalCancelsTheStatementsAndTheTitleQuits)
{
    enum class Signal { duringTheFirst, betweenTwo, none };
    struct Case {
        const char* name;
        Signal signal;
        int sleepSeconds;
        std::vector<std::string> printed;
        const char* marks;
    };
    const Case cases[] = {
        { "during the first", Signal::duringTheFirst, 60,
            { "t: ready", "t: execute -1", "t: sql state 57014", "t: execute -1", "t: sql state HY008", "t: state 1001",
                "t: unboot", "t: execute 0" },
            "unboot" },
        { "between two", Signal::betweenTwo, 60,
            { "t: ready", "t: execute -1", "t: sql state HY008", "t: execute -1", "t: sql state HY008", "t: state 1001",
                "t: unboot", "t: execute 0" },
            "unboot" },
        { "none", Signal::none, 0,
            { "t: ready", "t: execute 0", "t: sql state ", "t: execute 0", "t: sql state ", "t: state 1002",
                "t: unboot", "t: execute 0" },
            "after,slept,unboot" },
    };
    server.psql("CREATE TABLE marks (what text);");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.psql("DELETE FROM marks;");
        const std::string title = makeTitleFolder(
            "t", titleLumps("t", "", statementsInARowTitle(server.connectionString(kPostgresDriver), c.sleepSeconds)));
        const EngineRun run = runTitle(
            title, "t", {},
            [&](pid_t engine, const std::string&) {
                ASSERT_TRUE(waitForLine(title, "t: ready"));
                switch (c.signal) {
                case Signal::duringTheFirst:
                    letTheStatementsRun(title);
                    ASSERT_GT(sleepingBackend(server), 0);
                    kill(engine, SIGTERM);
                    break;
                case Signal::betweenTwo:
                    // The watcher finds no statement to cancel, and is over before the first begins.
                    ASSERT_TRUE(hasThread(engine, kWatcherThreadName));
                    kill(engine, SIGTERM);
                    ASSERT_TRUE(waitForTheWatcher(engine));
                    letTheStatementsRun(title);
                    break;
                case Signal::none:
                    letTheStatementsRun(title);
                    ASSERT_TRUE(waitForLine(title, c.printed[5]));
                    kill(engine, SIGTERM);
                    break;
                }
            },
            30);
        ASSERT_FALSE(run.timedOut) << run.errorOutput;
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;
        EXPECT_EQ(printedLines(run), c.printed) << run.errorOutput;
        EXPECT_EQ(server.psql("SELECT string_agg(what, ',' ORDER BY what) FROM marks;"), c.marks + std::string("\n"));
        EXPECT_EQ(run.errorOutput.find("Sanitizer"), std::string::npos) << run.errorOutput;
    }
}

// With the server's backend stopped nothing can end the statement: the second SIGTERM, five
// seconds after the first, ends the process at once with 128 + 15.
TEST_F(DatabaseQuitSignals, SecondSignalEndsATitleWhoseServerIsStopped)
{
    const EngineRun run = runTitle(
        folder, "t", {},
        [&](pid_t engine, const std::string&) {
            const int backend = sleepingBackend(server);
            ASSERT_GT(backend, 0);
            ASSERT_EQ(kill(backend, SIGSTOP), 0);
            stoppedBackend = backend;
            kill(engine, SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            kill(engine, SIGTERM);
        },
        5);
    ASSERT_FALSE(run.timedOut) << run.errorOutput;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 143) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("Second SIGTERM: exiting at once with status 143\n"), std::string::npos)
        << run.errorOutput;
    EXPECT_TRUE(printedLines(run).empty()) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Sanitizer"), std::string::npos) << run.errorOutput;
}

}
