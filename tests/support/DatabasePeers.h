// Independent readers of the same databases for the database tests: unixODBC's isql, PostgreSQL's
// psql (PostgresServer::psql), Python's sqlite3 module and pyodbc (Debian's /usr/bin/python3).
#pragma once

#include <string>
#include <vector>

// The rows that "isql -b -d'|'" prints for sql over connectionString (with -k for a DSN-less
// string, -3 for ODBC 3 and a display length that shows long values whole), split at the
// delimiter; NULL prints as an empty field.
std::vector<std::vector<std::string>> isqlRows(const std::string& connectionString, const std::string& sql);

// The first column of the first row of sql on an SQLite file, as Python's sqlite3 module gives it.
std::string pythonSqliteText(const std::string& databaseFile, const std::string& sql);

// A failure as pyodbc reports it: its first diagnostic record, "[state] message (native)
// (function)". failed is false when pyodbc reported nothing.
struct PeerDiagnostic {
    bool failed = false;
    std::string sqlState;
    int nativeError = 0;
    std::string message;
    std::string text; // the whole report
};
// One probe: connect with connectionString and, unless sql is empty, execute sql.
struct PeerProbe {
    std::string connectionString;
    std::string sql;
};
// Runs the probes in order in one Python process, one connection per connection string (with
// autocommit on, as ODBC connections start).
std::vector<PeerDiagnostic> pyodbcFailures(const std::vector<PeerProbe>& probes);

// A text of length characters in which a cut or a shifted piece shows ("0,1,2,...").
std::string patternText(size_t length);
