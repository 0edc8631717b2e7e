// Fetching 100,000 rows of 6 columns (integers, texts, a real) from an SQLite file through the
// ODBC connection layer, against
//   - a plain ODBC loop on the same driver and file: every column bound as SQL_C_CHAR to a buffer
//     of the size the connection layer binds, SQLFetch row by row, each value's length read and
//     the null-value text copied for a NULL, as the connection layer gives it (goal: 1.1 or less);
//   - pyodbc (Debian's /usr/bin/python3 with python3-pyodbc) running the same query over the same
//     driver and file, its least processor time of five warm runs timed in its own process
//     (goal: 0.5 or less).
// Each query is executed and all its rows fetched. Our side and the plain loop are timed in
// processor time, one run of each a round, in an order that turns every round; their ratio is of
// the medians.
#include "../tests/support/OdbcDrivers.h"
#include "db/ColumnBufferSize.h"
#include "db/DatabaseConnection.h"

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "InterleavedRounds.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPyodbcRepetitions = 5;
constexpr int kRounds = 11;
constexpr const char* kQuery = "SELECT id, name, score, quantity, note, big FROM rows_table";
constexpr const char* kNullText = "NULL";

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
        if (!connection.open(1, connectionString.c_str(), kNullText)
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

// The rows fetched and the bytes of their values, to compare the sides and keep the work.
struct Fetched {
    size_t rows = 0;
    size_t bytes = 0;
};

std::optional<Fetched> fetchOurs(Scene& s)
{
    if (s.connection.execute(kQuery) != 0)
        return std::nullopt;
    Fetched fetched;
    for (auto row = s.connection.fetch(); !row.empty(); row = s.connection.fetch()) {
        ++fetched.rows;
        for (const std::string_view value : row)
            fetched.bytes += value.size();
    }
    return fetched;
}

// Its own environment and connection to the same file.
class PlainOdbcLoop {
public:
    explicit PlainOdbcLoop(const std::string& connectionString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
        std::string text = connectionString;
        m_open = SQL_SUCCEEDED(SQLDriverConnect(m_connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~PlainOdbcLoop()
    {
        if (m_open)
            SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
    }
    PlainOdbcLoop(const PlainOdbcLoop&) = delete;
    PlainOdbcLoop& operator=(const PlainOdbcLoop&) = delete;

    std::optional<Fetched> fetchAll()
    {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!m_open || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement)))
            return std::nullopt;
        std::optional<Fetched> fetched = fetchFrom(statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return fetched;
    }

private:
    static std::optional<Fetched> fetchFrom(SQLHSTMT statement)
    {
        SQLSMALLINT columns = 0;
        if (!SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS))
            || !SQL_SUCCEEDED(SQLNumResultCols(statement, &columns)))
            return std::nullopt;
        std::vector<std::vector<char>> buffers(static_cast<size_t>(columns));
        std::vector<SQLLEN> indicators(static_cast<size_t>(columns));
        for (SQLUSMALLINT column = 1; column <= columns; ++column) {
            SQLCHAR name[256];
            SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
            SQLULEN columnSize = 0;
            if (!SQL_SUCCEEDED(SQLDescribeCol(statement, column, name, sizeof name, &nameLength, &dataType, &columnSize,
                    &digits, &nullable)))
                return std::nullopt;
            std::vector<char>& buffer = buffers[column - 1u];
            buffer.resize(size_t(columnBufferSize(dataType, columnSize)));
            if (!SQL_SUCCEEDED(SQLBindCol(statement, column, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()),
                    &indicators[column - 1u])))
                return std::nullopt;
        }
        Fetched fetched;
        const size_t nullLength = std::strlen(kNullText);
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(statement))) {
            ++fetched.rows;
            for (size_t i = 0; i < buffers.size(); ++i) {
                if (indicators[i] == SQL_NULL_DATA) {
                    std::memcpy(buffers[i].data(), kNullText, nullLength + 1);
                    fetched.bytes += nullLength;
                } else {
                    fetched.bytes += size_t(indicators[i]);
                }
            }
        }
        SQLFreeStmt(statement, SQL_CLOSE);
        if (rc != SQL_NO_DATA)
            return std::nullopt;
        return fetched;
    }

    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    bool m_open = false;
};

MedianRatioTable ratios;

// pyodbc's least processor time of kPyodbcRepetitions runs after a warm-up run, in seconds; -1
// when it could not run.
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
        + "' " + std::to_string(kPyodbcRepetitions) + " " + std::to_string(kRows);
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

void BM_SqliteFetch(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty())
        return state.SkipWithError(s.error.c_str());
    PlainOdbcLoop plain(s.connectionString);
    const std::optional<Fetched> ourRows = fetchOurs(s), plainRows = plain.fetchAll();
    if (!ourRows || !plainRows || ourRows->rows != size_t(kRows) || plainRows->rows != ourRows->rows
        || plainRows->bytes != ourRows->bytes)
        return state.SkipWithError("the two sides fetched different rows");
    const std::vector<std::function<std::optional<double>()>> sides = {
        [&] { return timedSeconds([&] { return fetchOurs(s); }); },
        [&] { return timedSeconds([&] { return plain.fetchAll(); }); },
    };
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        if (runInterleaved(kRounds, sides, seconds))
            return state.SkipWithError("a fetch failed");
        state.SetIterationTime(median(seconds[0]));
    }
    const double ours = median(seconds[0]);
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["plain_loop_ms"] = median(seconds[1]) * 1e3;
    ratios.add("fetch 100000 rows x 6 columns: ours / plain ODBC loop", ours, median(seconds[1]), 1.1);
    const double pyodbc = pyodbcSeconds();
    if (pyodbc <= 0)
        return state.SkipWithError("pyodbc did not run");
    state.counters["pyodbc_ms"] = pyodbc * 1e3;
    ratios.add("fetch 100000 rows x 6 columns: ours (median) / pyodbc (least)", ours, pyodbc, 0.5);
}
BENCHMARK(BM_SqliteFetch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ratios.print();
    benchmark::Shutdown();
    return 0;
}
