// The two real ODBC back ends the database tests run on: a new SQLite file, and the test
// program's throwaway PostgreSQL server (started on first use, stopped when the program ends)
// with its public schema emptied. Both through the drivers registered by OdbcDrivers.h.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/PostgresServer.h"

enum class DatabaseBackend { Sqlite, Postgres };

void PrintTo(DatabaseBackend backend, std::ostream* out);
// "SQLite" or "PostgreSQL", for the names of parameterised tests.
std::string databaseBackendName(const testing::TestParamInfo<DatabaseBackend>& info);

struct EmptyDatabase {
    std::string connectionString;     // "" when the database could not be made (error says why)
    std::string sqliteFile;           // SQLite: the database file
    PostgresServer* server = nullptr; // PostgreSQL: the program's server
    std::string error;
};

// A connection string to an empty database on backend.
EmptyDatabase emptyDatabase(DatabaseBackend backend);
