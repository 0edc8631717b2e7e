// The method profiler's records, switch and page.
#include "vm/debug/Profiler.h"

#include "foundation/HtmlText.h"
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/VeskoMethod.h"

#include <algorithm>

namespace {

// A function-local static is built on first use, so the list exists whenever profilerAddTime is
// first called, whatever the order of static initialisation.
std::vector<ProfileRecord>& records()
{
    static std::vector<ProfileRecord> list;
    return list;
}

// The record the last time was added to: a method's runs mostly follow each other, so it is
// tried before the search from the front.
size_t lastRecord = 0;

// Points at case 2 of profilerPage; it is shown on the offer page and again under the results, so
// a new run can start from either.
constexpr const char* START_LINK = "<br><a href='vesko://profile(2)'>Click HERE to begin profiling Vesko methods.</a>";

void writeRecordTable(CDebugPageWriter* writer)
{
    writer->beginTable();
    writer->beginRow();
    writer->cell("<b>Method</b>");
    writer->cell("<b>Time Spent (ms)</b>");
    writer->endRow();
    for (const ProfileRecord& record : records()) {
        // A method whose name cannot be found is shown as "(unknown)".
        const char* method = methodNameOf(record.classHandle, record.codeIndex);
        writer->beginRow();
        writer->cell("%s:%s", htmlEscaped(classNameOfHandle(record.classHandle)).c_str(),
            htmlEscaped(method ? method : "(unknown)").c_str());
        writer->cell("%lld", static_cast<long long>(record.totalMilliseconds));
        writer->endRow();
    }
    writer->endTable();
}

}

void profilerAddTime(int classHandle, int codeIndex, int milliseconds)
{
    std::vector<ProfileRecord>& list = records();
    auto matches = [&](size_t i) { return list[i].classHandle == classHandle && list[i].codeIndex == codeIndex; };
    // The bound check also covers a cleared list: after profilerStart empties 5 records,
    // lastRecord 4 is past size 0, so the search runs.
    if (lastRecord >= list.size() || !matches(lastRecord)) {
        lastRecord = 0;
        // With no match the search stops at list.size(), which is exactly the index the pushed
        // record then has.
        while (lastRecord < list.size() && !matches(lastRecord))
            ++lastRecord;
        if (lastRecord == list.size())
            list.push_back({ classHandle, codeIndex, 0 });
    }
    // A new record starts at 0, so its first run's time becomes its total.
    list[lastRecord].totalMilliseconds += milliseconds;
}

void profilerStart()
{
    // Clearing here makes every start begin a fresh session, which is why reloading the started
    // page loses the times.
    records().clear();
    vmProfilerOn = true;
}

void profilerReset()
{
    records().clear();
    vmProfilerOn = false;
}

void profilerStop()
{
    vmProfilerOn = false;
}

void profilerSortRecords()
{
    // Sorting moves records under lastRecord, so it may then name another method; the match check
    // in profilerAddTime catches that and searches again.
    std::stable_sort(records().begin(), records().end(),
        [](const ProfileRecord& a, const ProfileRecord& b) { return a.totalMilliseconds > b.totalMilliseconds; });
}

const std::vector<ProfileRecord>& profileRecords()
{
    return records();
}

void profilerPage(CDebugPageWriter* writer, int* args)
{
    // -1 falls to the default and writes nothing, so the profiler has no view link, only the
    // command link of -2.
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
        // Profiling starts after the page text is written, so time spent writing this page is not
        // recorded.
        profilerStart();
        break;
    case 3:
        writer->title("Method Profiler Stopped");
        writer->writeLine("Profiling has stopped.<br>");
        // Switching off before sorting means the interpreter hands in no more times while the list
        // is sorted and written.
        profilerStop();
        profilerSortRecords();
        writeRecordTable(writer);
        writer->writeLine("%s", START_LINK);
        break;
    default:
        break;
    }
}
