// The method profiler's records, switch and page.
#include "debugger/Profiler.h"

#include "foundation/HtmlText.h"
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/VeskoMethod.h"

#include <algorithm>

namespace {

// One list for the whole program, built on first use and shared by every function below; it keeps
// the order in which pairs were first timed until a sort reorders it.
std::vector<ProfileRecord>& records()
{
    static std::vector<ProfileRecord> list;
    return list;
}

// Links to page 2, which clears the records and starts profiling; it is shown on the intro page
// and again under the results.
constexpr const char* START_LINK = "<br><a href='vesko://profile(2)'>Click HERE to begin profiling Vesko methods.</a>";

void writeRecordTable(CDebugPageWriter* writer)
{
    writer->beginTable();
    writer->beginRow();
    writer->cell("<b>Method</b>");
    writer->cell("<b>Time Spent (ms)</b>");
    writer->endRow();
    for (const ProfileRecord& record : records()) {
        // A method the table cannot name is listed as "(unknown)"; both names are HTML-escaped
        // before they go into the cell.
        const char* method = methodNameOf(record.classHandle, record.codeIndex);
        writer->beginRow();
        writer->cell("%s:%s", htmlEscaped(classNameOfHandle(record.classHandle)).c_str(),
            htmlEscaped(method ? method : "(unknown)").c_str());
        // Widened to long long so that it matches %lld whatever type the total has.
        writer->cell("%lld", static_cast<long long>(record.totalMilliseconds));
        writer->endRow();
    }
    writer->endTable();
}

}

void profilerAddTime(int classHandle, int codeIndex, int milliseconds)
{
    // A linear search for the (classHandle, codeIndex) pair: adding 5 ms and then 2 ms to class 3,
    // code 7 leaves one record of 7 ms.
    for (ProfileRecord& record : records()) {
        if (record.classHandle == classHandle && record.codeIndex == codeIndex) {
            record.totalMilliseconds += milliseconds;
            return;
        }
    }
    // The first time for this pair: a new record that starts at this call's time.
    records().push_back({ classHandle, codeIndex, milliseconds });
}

void profilerStart()
{
    records().clear();
    vmProfilerOn = true;
}

void profilerReset()
{
    records().clear();
    vmProfilerOn = false;
}

// Stops timing but keeps the records, so page 3 can sort and list them.
void profilerStop()
{
    vmProfilerOn = false;
}

void profilerSortRecords()
{
    // Longest total first; the sort is stable, so equal totals keep their first-timed order.
    std::stable_sort(records().begin(), records().end(),
        [](const ProfileRecord& a, const ProfileRecord& b) { return a.totalMilliseconds > b.totalMilliseconds; });
}

const std::vector<ProfileRecord>& profileRecords()
{
    return records();
}

void profilerPage(CDebugPageWriter* writer, int* args)
{
    // args[0] picks the view: -2 the start link, 1 the intro, 2 starts profiling (clearing earlier
    // records, hence the warning against refreshing) and 3 stops and lists the records; any other
    // value draws nothing.
    switch (args[0]) {
    case -2:
        writer->writeLine("&nbsp&nbsp<a href='vesko://profile(1)'>Start Method Profiling</a>");
        break;
    case 1:
        writer->title("Method Profiler");
        writer->writeLine("%s", START_LINK);
        break;
    case 2:
        writer->title("Method Profiler Started");
        writer->writeLine("Profiling has started.<br>");
        writer->printf("It is important that you do not refresh this page, otherwise profiling will start over. If you "
                       "break into the debugger while profiling, your times will reflect the amount of time spent in "
                       "the debugger and will not be accurate.");
        writer->writeLine("<br><br><a href='vesko://profile(3)'>Click HERE to stop profiling Vesko methods.</a>");
        profilerStart();
        break;
    case 3:
        writer->title("Method Profiler Stopped");
        writer->writeLine("Profiling has stopped.<br>");
        profilerStop();
        profilerSortRecords();
        writeRecordTable(writer);
        writer->writeLine("%s", START_LINK);
        break;
    default:
        break;
    }
}
