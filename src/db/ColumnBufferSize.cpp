// Column buffer sizes by SQL data type.
#include "db/ColumnBufferSize.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace {

struct TypeSize {
    int type;
    int bytes;       // a fixed size, or
    int beyondWidth; // bytes added to the reported column size
};

constexpr TypeSize kTypeSizes[] = {
    { SQL_GUID, 37, 0 },
    { SQL_BIT, 2, 0 },
    { SQL_TINYINT, 5, 0 },
    { SQL_BIGINT, 21, 0 },
    { SQL_INTEGER, 12, 0 },
    { SQL_SMALLINT, 7, 0 },
    { SQL_FLOAT, 25, 0 },
    { SQL_DOUBLE, 25, 0 },
    { SQL_REAL, 15, 0 },
    { SQL_TYPE_DATE, 11, 0 },
    { SQL_TYPE_TIME, 10, 0 },
    { SQL_TYPE_TIMESTAMP, 21, 0 },
    { SQL_CHAR, 0, 1 },
    { SQL_VARCHAR, 0, 1 },
    { SQL_LONGVARCHAR, 0, 1 },
    { SQL_NUMERIC, 0, 3 },
    { SQL_DECIMAL, 0, 3 },
};

constexpr int kOtherTypes = 1024;

}

int columnBufferSize(int dataType, uint64_t columnSize)
{
    const uint64_t largest = kLargestColumnBuffer;
    for (const TypeSize& entry : kTypeSizes) {
        if (entry.type != dataType)
            continue;
        if (entry.bytes > 0)
            return entry.bytes;
        // Drivers report 0 for a size they do not know.
        return columnSize == 0 ? kOtherTypes
                               : int(std::min(std::min(columnSize, largest) + uint64_t(entry.beyondWidth), largest));
    }
    return kOtherTypes;
}
