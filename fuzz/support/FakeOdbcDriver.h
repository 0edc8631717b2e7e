// A driver manager of the few ODBC functions the database code calls, installed in a fuzz target
// in place of unixODBC's (installOdbcLoader(fakeOdbcFunctions)): every answer the code gets
// (result codes, column counts and descriptions, values, their lengths and indicators, pieces of
// long values, diagnostics) is read from the fuzz input. It writes only as much as a caller's
// buffer holds, as a driver must, and aborts on a handle that was freed or never made, so that the
// code's own faults show.
#pragma once

#include <cstddef>
#include <cstdint>

struct OdbcFunctions;

// The fake's table of the functions of the list (OdbcFunctionList.h), as an OdbcLoader gives it.
const OdbcFunctions* fakeOdbcFunctions();

// The bytes the next answers are read from. When they run out, every call answers as a driver
// with nothing more to say: success, no columns, no rows, no diagnostic.
void feedFakeOdbcDriver(const uint8_t* data, size_t size);
// The next byte of the input (0 once it has run out), for the harness's own choices.
uint8_t fakeOdbcByte();
bool fakeOdbcInputLeft();
// Connection and statement handles made and not yet freed (the environment lives on).
int liveFakeOdbcHandles();
