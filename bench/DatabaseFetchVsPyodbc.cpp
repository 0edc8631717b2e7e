// Fetching 100,000 rows of 6 columns (integers, texts, a real) from an SQLite file through the
// ODBC connection layer against pyodbc (Debian's /usr/bin/python3 with python3-pyodbc) running
// the same query over the same driver and file. Both sides are timed in processor time, each the
// least of five warm runs (the machine may be shared); pyodbc times itself in its own process.
// After Google Benchmark's table it prints both times and the ratio ours / pyodbc (0.5 or less is
// the target).
#include "../tests/support/OdbcDrivers.h"
#include "db/DatabaseConnection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRepetitions = 5;
constexpr const char* kQuery = "SELECT id, name, score, quantity, note, big FROM rows_table";

struct Scene {
    std::string folder;
    std::string connectionString;
    PDatabaseConnection connection;
    std::string error;

    Scene()
    {
        if (!registerOdbcDrivers(error))
            return;
        folder = (std::filesystem::temp_directory_path() / "fetch-bench-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            error = "no temporary folder";
            return;
        }
        connectionString = sqliteConnectionString(folder + "/rows.db");
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(kRows)
            + ") INSERT INTO rows_table SELECT i, 'name ' || i, i * 0.25, i % 97, 'a note about row ' || i,"
              " i * 1000003 FROM n";
        if (!connection.open(1, connectionString.c_str(), "NULL")
            || connection.execute("CREATE TABLE rows_table (id INTEGER, name TEXT, score REAL, quantity INTEGER,"
                                  " note VARCHAR(40), big BIGINT)")
                != 0
            || connection.execute(fill.c_str()) != 0)
            error = "cannot make the table: " + connection.errorMessage();
    }

    ~Scene()
    {
        connection.close();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

Scene& scene()
{
    static Scene made;
    return made;
}

void fetchOurs(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        size_t rows = 0, bytes = 0;
        if (s.connection.execute(kQuery) != 0) {
            state.SkipWithError(s.connection.errorMessage().c_str());
            return;
        }
        for (auto row = s.connection.fetch(); !row.empty(); row = s.connection.fetch()) {
            ++rows;
            for (const std::string_view value : row)
                bytes += value.size();
        }
        if (rows != size_t(kRows)) {
            state.SkipWithError("rows missing");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// pyodbc's least processor time of kRepetitions runs after a warm-up run, in seconds; -1 when it
// could not run.
double pyodbcSeconds()
{
    const std::string script = "import pyodbc, sys, time\n"
                               "connection = pyodbc.connect(sys.argv[1])\n"
                               "best = None\n"
                               "for run in range(int(sys.argv[3]) + 1):\n"
                               "    start = time.process_time()\n"
                               "    rows = connection.cursor().execute(sys.argv[2]).fetchall()\n"
                               "    spent = time.process_time() - start\n"
                               "    if len(rows) != int(sys.argv[4]):\n"
                               "        sys.exit(1)\n"
                               "    if run and (best is None or spent < best):\n"
                               "        best = spent\n"
                               "print(best)\n";
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + scene().connectionString + "' '" + kQuery
        + "' " + std::to_string(kRepetitions) + " " + std::to_string(kRows);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (pclose(pipe) != 0)
            return -1;
    }
    return output.empty() ? -1 : std::atof(output.c_str());
}

class PyodbcRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_ours = std::min(m_ours, run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }

    void printRatio() const
    {
        const double peer = pyodbcSeconds();
        if (peer <= 0 || m_ours == kNone) {
            std::printf("\nno comparison: %s\n", peer <= 0 ? "pyodbc did not run" : "our side did not run");
            return;
        }
        std::printf("\n%-30s %12s %12s %8s\n", "case", "ours (s)", "pyodbc (s)", "ratio");
        std::printf("%-30s %12.4f %12.4f %8.2f\n", "fetch 100000 rows x 6 columns", m_ours, peer, m_ours / peer);
    }

private:
    static constexpr double kNone = 1e30;
    double m_ours = kNone;
};

}

BENCHMARK(fetchOurs)->Name("sqliteFetch/ours")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PyodbcRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
