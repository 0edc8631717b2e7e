// Opening the driver manager: a library counts only with every function of the list.
#include "db/OdbcLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(OdbcLibrary, OpensOnlyALibraryWithEveryFunction)
{
    struct Case {
        const char* soname;
        bool found;
    };
    const Case cases[] = {
        { kOdbcLibraryName, true },
        { "libodbc.so.0.missing", false }, // no such library
        { "libc.so.6", false },            // a library without the functions
    };
    for (const Case& c : cases)
        EXPECT_EQ(openOdbcLibrary(c.soname).has_value(), c.found) << c.soname;
}

}
