// The database tests' back ends.
#include "support/DatabaseBackends.h"

#include <memory>

#include "support/FileTestKit.h"
#include "support/OdbcDrivers.h"

// Used by gtest to print a parameter value in failure messages.
void PrintTo(DatabaseBackend backend, std::ostream* out)
{
    *out << (backend == DatabaseBackend::Sqlite ? "SQLite" : "PostgreSQL");
}

std::string databaseBackendName(const testing::TestParamInfo<DatabaseBackend>& info)
{
    return info.param == DatabaseBackend::Sqlite ? "SQLite" : "PostgreSQL";
}

// If driver registration fails, its error is returned with an empty connection string.
EmptyDatabase emptyDatabase(DatabaseBackend backend)
{
    EmptyDatabase database;
    if (!registerOdbcDrivers(database.error))
        return database;
    if (backend == DatabaseBackend::Sqlite) {
        // makeTestFolder gives each call a new folder and so a new, empty SQLite file.
        database.sqliteFile = makeTestFolder() + "/test.db";
        database.connectionString = sqliteConnectionString(database.sqliteFile);
        return database;
    }
    // One server serves every call in the program. It is started once, so after a failed start
    // every later call returns the same error without retrying.
    static std::unique_ptr<PostgresServer> server;
    static bool started = false;
    if (!server) {
        server = std::make_unique<PostgresServer>();
        started = server->start();
    }
    if (!started) {
        database.error = server->error();
        return database;
    }
    // Dropping and recreating the public schema empties whatever earlier tests left on the shared
    // server.
    server->psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
    database.server = server.get();
    database.connectionString = server->connectionString(kPostgresDriver);
    return database;
}
