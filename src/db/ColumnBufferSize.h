// The size of the text buffer bound to a result column, from the SQL data type and the column
// size that the driver reports.
#pragma once

#include <cstdint>

// Largest buffer bound to one column: longer values (text columns that drivers report as 64 KiB
// or 2 GiB, or values longer than their column says) are read whole after the fetch.
inline constexpr int kLargestColumnBuffer = 8192;

// Bytes of the buffer for one column's text and its terminating zero, at most kLargestColumnBuffer:
//   SQL_GUID 37, SQL_BIT 2, SQL_TINYINT 5, SQL_BIGINT 21, SQL_INTEGER 12, SQL_SMALLINT 7,
//   SQL_FLOAT and SQL_DOUBLE 25, SQL_REAL 15, SQL_TYPE_DATE 11, SQL_TYPE_TIME 10,
//   SQL_TYPE_TIMESTAMP 21, SQL_CHAR, SQL_VARCHAR and SQL_LONGVARCHAR column size + 1,
//   SQL_NUMERIC and SQL_DECIMAL column size + 3 (sign and point), any other type (and a text or
//   decimal column of unknown size 0) 1024.
int columnBufferSize(int dataType, uint64_t columnSize);
