// The real ODBC drivers for tests and benchmarks: the SQLite 3 driver (libsqliteodbc) and the
// PostgreSQL ANSI driver (odbc-postgresql), registered in a private ODBCSYSINI folder so that
// neither the machine's nor the user's ODBC settings take part. Programs started afterwards
// (isql, Python's pyodbc) inherit the same registration.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline constexpr const char* kSqliteDriver = "SQLite3";
inline constexpr const char* kPostgresDriver = "PostgreSQL ANSI";

// The installed driver library named file (in a multiarch folder /usr/lib/<triplet>/odbc), or "".
inline std::string odbcDriverLibrary(const std::string& file)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
        const std::filesystem::path candidate = entry.path() / "odbc" / file;
        if (std::filesystem::exists(candidate, error))
            return candidate.string();
    }
    return "";
}

// Writes odbcinst.ini and an empty odbc.ini into a fresh folder under the temporary folder and
// points ODBCSYSINI and ODBCINI at them; once per process. False, with the reason, when a driver
// is not installed.
inline bool registerOdbcDrivers(std::string& error)
{
    static std::string failure;
    static bool done = false;
    if (!done) {
        done = true;
        const std::string sqlite = odbcDriverLibrary("libsqlite3odbc.so");
        const std::string postgres = odbcDriverLibrary("psqlodbca.so");
        std::string folder = (std::filesystem::temp_directory_path() / "odbc-XXXXXX").string();
        if (sqlite.empty() || postgres.empty())
            failure = "the ODBC drivers are not installed (libsqliteodbc, odbc-postgresql)";
        else if (!mkdtemp(folder.data()))
            failure = "no folder for the ODBC settings";
        else {
            std::ofstream(folder + "/odbcinst.ini") << "[" << kSqliteDriver << "]\nDriver=" << sqlite << "\n\n["
                                                    << kPostgresDriver << "]\nDriver=" << postgres << "\n";
            std::ofstream(folder + "/odbc.ini") << "";
            setenv("ODBCSYSINI", folder.c_str(), 1);
            setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
        }
    }
    error = failure;
    return failure.empty();
}

inline std::string sqliteConnectionString(const std::string& databaseFile)
{
    return std::string("Driver=") + kSqliteDriver + ";Database=" + databaseFile;
}
