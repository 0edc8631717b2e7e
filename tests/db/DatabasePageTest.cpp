// The debugger's "database" page: registered only with a debugger, its entry in the list of pages,
// and a row per connection, newest first, with the texts of scripts and drivers escaped.
#include "db/DatabaseNatives.h"

#include <gtest/gtest.h>

#include <string>

#include "support/DatabaseBackends.h"
#include "support/NativeCalls.h"
#include "support/ScriptReports.h"
#include "support/ScriptWorld.h"

namespace {

// A ScriptReports without a debugger must leave the database page out of the registry, and one
// built as a debugger without a front end must list it; the inner block's reports goes out of
// scope before the second is made.
TEST(DatabasePage, ListsEveryConnectionNewestFirst)
{
    ScriptWorld world; // frees the test's strings when it goes
    {
        ScriptReports reports;
        registerDatabaseNatives();
        EXPECT_EQ(reports.pages().find("database"), nullptr);
    }
    ScriptReports reports(ScriptReports::Debugger::WITHOUT_FRONT_END);
    registerDatabaseNatives();
    const CDebugPageRegistry::Page* page = reports.pages().find("database");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, "Show Database Info");
    EXPECT_EQ(page->flags, 0);
    // Index -1 renders the page's entry in the list of pages, which links to index 0; -2 renders
    // nothing.
    EXPECT_EQ(
        reports.page("vesko://database(-1)"), "&nbsp&nbsp<a href='vesko://database(0)'>Show Database Info</a><br>\n");
    EXPECT_EQ(reports.page("vesko://database(-2)"), "");

    // The refused open at 130001 still returns a handle, and its connection shows as Broken in the
    // table below.
    const EmptyDatabase database = emptyDatabase(DatabaseBackend::Sqlite);
    ASSERT_FALSE(database.connectionString.empty()) << database.error;
    const int32_t refused = callForInt(130001, { textArg("Driver=<No Such Driver>") });
    const int32_t open = callForInt(130001, { textArg(database.connectionString.c_str()) });
    // Going by the Null Value column expected below, 130008 sets the text that stands for NULL on
    // this connection; the tags in it must come out escaped.
    callNative(130008, { intArg(open), textArg("<i>none</i>") });
    // A failing statement returns -1 and leaves the connection Idle, with its SQL state, message
    // and native error kept for the page.
    EXPECT_EQ(callForInt(130003, { intArg(open), textArg("SELECT <b>") }), -1);
    const int32_t reading = callForInt(130001, { textArg(database.connectionString.c_str()) });
    // No row has been fetched yet, so this connection shows Query Started, 2 columns and 0 rows.
    EXPECT_EQ(callForInt(130003, { intArg(reading), textArg("SELECT 1 AS a, 2 AS b") }), 0);

    const std::string header = "<tr align=center><td><b>Handle</b></td><td><b>Connect State</b></td>"
                               "<td><b>Null Value</b></td><td><b>Columns</b></td><td><b>Rows</b></td>"
                               "<td><b>Last SQL State</b></td><td><b>Last Error Message</b></td>"
                               "<td><b>Last Native Error</b></td></tr>\n";
    // Rows run newest first (reading, open, refused), and every driver and script text has &lt;,
    // &gt;, &quot; and &#x27; escaped.
    const std::string expected = "<h2>Database Info</h2>\n<table border=1>\n" + header + "<tr><td>"
        + std::to_string(reading) + "</td><td>Query Started</td><td>NULL</td><td>2</td><td>0</td><td></td><td></td>"
        + "<td>0</td></tr>\n<tr><td>" + std::to_string(open)
        + "</td><td>Idle</td><td>&lt;i&gt;none&lt;/i&gt;</td><td>0</td><td>0</td><td>HY000</td>"
        + "<td>[SQLite]near &quot;&lt;&quot;: syntax error (1)</td><td>1</td></tr>\n<tr><td>" + std::to_string(refused)
        + "</td><td>Broken</td><td>NULL</td><td>0</td><td>0</td><td>01000</td>"
        + "<td>[unixODBC][Driver Manager]Can&#x27;t open lib &#x27;&lt;No Such Driver&gt;&#x27; : file not found</td>"
        + "<td>0</td></tr>\n</table>\n";
    EXPECT_EQ(reports.page("vesko://database(0)"), expected);
    // After cleanupDatabases no connection is left, so the table keeps only its header row.
    cleanupDatabases();
    EXPECT_EQ(
        reports.page("vesko://database(0)"), "<h2>Database Info</h2>\n<table border=1>\n" + header + "</table>\n");
}

}
