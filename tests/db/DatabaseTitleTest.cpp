// A title run by the engine executable that uses an SQLite database through the natives: the
// family comes from the engine's table, the first open of the run gets the handle 131001, and the
// connection the title leaves open is closed by the shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/FileTestKit.h"
#include "support/OdbcDrivers.h"

namespace {

// Script lines that print "t: <label> " followed by the INT32 on top of the stack.
std::string printInt(const std::string& label)
{
    return "  itos\n  pop_local 3\n  push_string \"t: " + label + " \"\n  push_local 3\n  add_str\n  debugprint\n";
}

// Script lines that run sql on the connection in local 1 and print the result.
std::string execute(const std::string& sql)
{
    return "  push_local 1\n  push_string \"" + sql + "\"\n  syscall 130003\n" + printInt("execute");
}

// Script lines that fetch a row and print "t: row " followed by its first column.
std::string printFirstColumn()
{
    return "  push_string \"t: row \"\n  push_local 1\n  syscall 130005\n  array_first\n  add_str\n  debugprint\n";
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
        + "  push_local 1\n  syscall 130006\n" + printInt("state") + "  push_int8 0\n  quit\n  end\n";
    const std::string folder = makeTitleFolder("t", titleLumps("t", "", source));
    const EngineRun run = runTitle(folder, "t", {});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 0) << run.errorOutput;

    std::vector<std::string> printed;
    size_t at = 0;
    for (size_t end; (end = run.errorOutput.find('\n', at)) != std::string::npos; at = end + 1)
        if (run.errorOutput.compare(at, 3, "t: ") == 0)
            printed.push_back(run.errorOutput.substr(at, end - at));
    const std::vector<std::string> expected = { "t: handle 131001", "t: execute 0", "t: execute 0", "t: execute 0",
        "t: rows 0", "t: execute 0", "t: row Ann", "t: row NULL", "t: state 1003" };
    EXPECT_EQ(printed, expected) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("Sanitizer"), std::string::npos) << run.errorOutput;
}

}
