// Running the database peers.
#include "support/DatabasePeers.h"

#include <cstdlib>

#include "support/CommandOutput.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Keeps empty pieces: "a||b" gives "a", "", "b", a trailing separator gives a last "", and ""
// gives one "".
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

}

std::vector<std::vector<std::string>> isqlRows(const std::string& connectionString, const std::string& sql)
{
    const std::string output
        = programOutput({ "isql", "-b", "-3", "-k", "-d|", "-L1000000", connectionString }, sql + "\n");
    std::vector<std::vector<std::string>> rows;
    // Blank lines are dropped, but empty fields stay in place, so a NULL column keeps its position
    // as "".
    for (const std::string& line : split(output, '\n'))
        if (!line.empty())
            rows.push_back(split(line, '|'));
    return rows;
}

std::string pythonSqliteText(const std::string& databaseFile, const std::string& sql)
{
    // The file and the SQL reach the script as sys.argv values, never inside its text, so quotes
    // in them need no escaping; a NULL value prints as None.
    return programOutput({ kPython, "-c",
        "import sqlite3, sys\n"
        "row = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()\n"
        "sys.stdout.write(str(row[0]))\n",
        databaseFile, sql });
}

std::vector<PeerDiagnostic> pyodbcFailures(const std::vector<PeerProbe>& probes)
{
    // Walks the arguments in pairs, reusing one connection per string, and writes each probe's
    // error message, or nothing, then a NUL, so report i belongs to probe i.
    std::vector<std::string> argv = { kPython, "-c",
        "import pyodbc, sys\n"
        "arguments = sys.argv[1:]\n"
        "connections = {}\n"
        "for i in range(0, len(arguments), 2):\n"
        "    try:\n"
        "        if arguments[i] not in connections:\n"
        "            connections[arguments[i]] = pyodbc.connect(arguments[i], autocommit=True)\n"
        "        if arguments[i + 1]:\n"
        "            connections[arguments[i]].cursor().execute(arguments[i + 1])\n"
        "    except pyodbc.Error as error:\n"
        "        sys.stdout.write(error.args[1])\n"
        "    sys.stdout.write('\\0')\n" };
    for (const PeerProbe& probe : probes) {
        argv.push_back(probe.connectionString);
        argv.push_back(probe.sql);
    }
    // The piece after the last NUL is empty; the bound on peers below leaves it out.
    std::vector<std::string> reports = split(programOutput(argv), '\0');
    std::vector<PeerDiagnostic> peers(probes.size());
    for (size_t i = 0; i < peers.size() && i < reports.size(); ++i) {
        // "[state] message (native) (function)", the message possibly holding parentheses itself.
        PeerDiagnostic& peer = peers[i];
        peer.text = reports[i];
        const std::string& text = peer.text;
        // Example: "[42S02] bad (208) (SQLExecDirect)" gives function 17, native 11, state
        // "42S02", message "bad" and nativeError 208. The check on 0 keeps function - 1 from
        // wrapping round.
        const size_t function = text.rfind(" (");
        const size_t native
            = function == std::string::npos || function == 0 ? std::string::npos : text.rfind(" (", function - 1);
        // A report of another shape, such as the empty one of a probe that succeeded, keeps failed
        // false and only its text.
        if (text.size() < 8 || text[0] != '[' || text[6] != ']' || native == std::string::npos || native < 8)
            continue;
        peer.failed = true;
        peer.sqlState = text.substr(1, 5);
        peer.message = text.substr(8, native - 8);
        peer.nativeError = std::atoi(text.c_str() + native + 2);
    }
    return peers;
}

std::string patternText(size_t length)
{
    std::string text;
    // Length 5: "0,", "0,1,", "0,1,2," is cut to "0,1,2"; length 0 gives "".
    for (size_t i = 0; text.size() < length; ++i)
        text += std::to_string(i) + ",";
    text.resize(length);
    return text;
}
