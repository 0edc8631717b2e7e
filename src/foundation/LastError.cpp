// The last-error code and the error-text provider list.
#include "foundation/LastError.h"

namespace {

// One code for the whole process: each set overwrites the one before, and it reads 0 until the
// first set.
int lastErrorCode = 0;

CLinkedList<ErrorTextProvider>& providers()
{
    // A function-local static, so the list is built on first use, even when a provider registers
    // during another file's static initialisation.
    static CLinkedList<ErrorTextProvider> list;
    return list;
}
}

void setLastErrorCode(int code) { lastErrorCode = code; }
int getLastErrorCode() { return lastErrorCode; }

// Providers stay in registration order, and a provider registered twice is kept twice.
void registerErrorTextProvider(ErrorTextProvider provider) { providers().pushBack(provider); }
const CLinkedList<ErrorTextProvider>& errorTextProviders() { return providers(); }
