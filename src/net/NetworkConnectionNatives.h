// The NetworkConnection natives (family 7): connections 70001 to 70028, acceptors 70101 to 70106
// and HTTP requests 70201 to 70213, on the records and handles of NetworkConnections.h, and the
// "networkconnection" debugger page.
//
// Arguments are popped last first and every native with a result pushes exactly one value: the
// result, or 0 (a null handle, string, array or object) on a failing path. Reports are warnings
// (seen only with a debugger) beginning "NetworkConnection: Attempted to ", except sending an
// object on a connection without the protocol, which is a script error.
#pragma once

#include "vm/NativeFamilies.h"
#include "vm/debug/DebugPageWriter.h"

// { "NetworkConnection", registerNetworkConnectionNatives, cleanupNetworkConnections }.
extern const NativeFamily networkConnectionNativeFamily;

// Sets both handle counters to the start of their ranges, registers the 47 natives and, with a
// debugger, the "networkconnection" page.
void registerNetworkConnectionNatives();
// Engine shutdown: networkShutdown, then the HTTP requests too.
void cleanupNetworkConnections();
// The page: -1 its link, -2 nothing, otherwise a table of every record in handle order.
void networkConnectionPage(CDebugPageWriter* writer, int* args);
