// Fuzz target: a database connection reading what a driver answers, through the fake driver
// manager (support/FakeOdbcDriver.h) fed by the input: connects, then executes, fetches, reads the
// column names and changes the null-value text in the order the input says, reading every text
// it is given. A row has one text per column; every handle the connection made is freed by its
// close.
#include "support/FakeOdbcDriver.h"
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/DatabaseConnection.h"
#include "db/OdbcEnvironment.h"
#include "db/OdbcLibrary.h"

namespace {

// Reads every byte of the text, so that a text pointing at freed or foreign memory shows.
size_t touch(std::string_view text)
{
    size_t sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return sum;
}

[[noreturn]] void fail(const char* what, int32_t value)
{
    std::fprintf(stderr, "%s: %d\n", what, value);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    // The shared environment is made before any input, so that every input is answered from its
    // first byte on.
    if (!odbcEnvironment()) {
        installOdbcLoader(fakeOdbcFunctions);
        loadOdbc();
        feedFakeOdbcDriver(nullptr, 0);
        odbcEnvironmentInit();
    }
    feedFakeOdbcDriver(data, size);
    volatile size_t sink = 0;
    {
        PDatabaseConnection connection;
        connection.open(1, "DRIVER=Fake", "NULL");
        for (int step = 0; step < 64 && fakeOdbcInputLeft(); ++step) {
            switch (fakeOdbcByte() % 5) {
            case 0:
            case 1: connection.execute("SELECT *"); break;
            case 2: {
                const auto row = connection.fetch();
                if (!row.empty() && int32_t(row.size()) != connection.columnCount())
                    fail("a row's texts differ from the column count", connection.columnCount());
                for (std::string_view text : row)
                    sink = sink + touch(text);
                break;
            }
            case 3:
                for (const std::string& name : connection.columnNames())
                    sink = sink + touch(name);
                break;
            case 4: {
                const uint8_t length = fakeOdbcByte();
                connection.setNullValue(length == 0 ? nullptr : std::string(length, 'N').c_str());
                break;
            }
            }
            if (connection.state() < kDatabaseNotConnected || connection.state() > kDatabaseBroken)
                fail("state", connection.state());
            sink = sink + touch(connection.sqlState()) + touch(connection.errorMessage());
        }
        connection.close();
    }
    if (liveFakeOdbcHandles() != 0)
        fail("handles left after close", liveFakeOdbcHandles());
    return 0;
}
