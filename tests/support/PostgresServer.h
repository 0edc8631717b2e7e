// A throwaway PostgreSQL server for tests: a cluster of its own in a fresh folder, listening on
// 127.0.0.1 at a free port with trust authentication for the user "postgres", stopped and removed
// when the object goes. The server dies with the test process even when that one crashes.
//
// As root the server runs as the system user "postgres" (PostgreSQL refuses root). The cluster is
// copied from a template made once by initdb and kept in the temporary folder, so that a test
// pays for a copy and a start, not for initdb.
#pragma once

#include <sys/types.h>

#include <string>

class PostgresServer {
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Whether PostgreSQL's server programs (initdb, postgres) are installed.
    static bool installed();
    // False, with the reason in error(), when PostgreSQL is missing or does not come up.
    bool start();
    // Immediate shutdown: the server ends every session and exits; the folder stays until the
    // object goes. Waits for the server's exit.
    void stop();
    bool running() const { return m_pid > 0; }

    int port() const { return m_port; }
    const std::string& error() const { return m_error; }
    // A DSN-less connection string for the ODBC driver registered as driver.
    std::string connectionString(const std::string& driver) const;
    // What "psql -At" prints for sql (one or more statements), run as the user postgres.
    std::string psql(const std::string& sql) const;

private:
    bool launch();

    std::string m_binaries;
    std::string m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_error;
};
