// The "database" page. Texts that come from scripts (the null-value text) or drivers (the SQL state
// and message) are escaped before they reach the page's HTML; connection strings are never shown.
#include "db/DatabasePage.h"

#include "db/DatabaseNatives.h"
#include "foundation/HtmlText.h"
#include "vm/debug/DebugPageWriter.h"

namespace {

// Labels for the Connect State column; any value outside the five known states gets the default
// label.
const char* stateText(int32_t state)
{
    switch (state) {
    case kDatabaseNotConnected:
        return "Not Connected";
    case kDatabaseIdle:
        return "Idle";
    case kDatabaseQueryStarted:
        return "Query Started";
    case kDatabaseFetchingRows:
        return "Fetching Rows";
    case kDatabaseBroken:
        return "Broken";
    default:
        return "Unkown";
    }
}

}

void databasePage(CDebugPageWriter* writer, int* args)
{
    // The link's argument 0 is neither -1 nor -2, so following it draws the table below.
    if (args[0] == -1) {
        writer->writeLine("&nbsp&nbsp<a href='vesko://database(0)'>Show Database Info</a>");
        return;
    }
    // The page has no command links to list.
    if (args[0] == -2)
        return;
    writer->title("Database Info");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* heading : { "Handle", "Connect State", "Null Value", "Columns", "Rows", "Last SQL State",
             "Last Error Message", "Last Native Error" })
        writer->cell("<b>%s</b>", heading);
    writer->endRow();
    // Only connections still in the list appear, newest first, so a closed connection drops out of
    // the table.
    for (const CDatabase* database : databaseConnections()) {
        // A connection may have no null-value text; it is shown as an empty cell, so the escaper
        // is never given null.
        const char* nullValue = database->nullValue();
        writer->beginRow();
        // The handle scripts use, not the bare id: id 3 is shown as 131003.
        writer->cell("%d", kDatabaseHandleBase + database->id());
        writer->cell("%s", stateText(database->state()));
        writer->cell("%s", htmlEscaped(nullValue ? nullValue : "").c_str());
        writer->cell("%d", database->columnCount());
        writer->cell("%d", database->rowCount());
        writer->cell("%s", htmlEscaped(database->lastSqlState()).c_str());
        writer->cell("%s", htmlEscaped(database->lastErrorMessage()).c_str());
        writer->cell("%d", database->lastNativeError());
        writer->endRow();
    }
    writer->endTable();
}
