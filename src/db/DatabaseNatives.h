// The database natives (family 13, 130001..130012): scripts open ODBC connections, run SQL text
// and read result rows as string lists. Each connection is a CDatabase named by the handle
// 131000 + id; ids count up from 1 with every open, failed opens included, and are never reused.
//
// No database native reports a message: a handle that names no connection gives the native's
// neutral result, and a failed connection keeps its handle, so that scripts read the failure from
// Database:state and the diagnostic natives.
#pragma once

#include <cstdint>

#include "db/Database.h"
#include "foundation/LinkedList.h"
#include "vm/NativeFamilies.h"

inline constexpr int32_t kDatabaseHandleBase = 131000;

// The open connections, newest first.
using DatabaseList = CLinkedList<CDatabase*, ListIndex::ByValue>;

// The family's entry for the engine's table: { "database", registerDatabaseNatives, cleanupDatabases }.
extern const NativeFamily databaseNativeFamily;

// Registers the twelve natives and, when a debugger exists, the "database" page.
void registerDatabaseNatives();
// Shutdown: closes and deletes every connection (newest first), then frees the shared ODBC
// environment, also when there was no connection. Ids go on counting from where they were.
void cleanupDatabases();

// The connection a handle names, or null: the id (handle - 131000) must lie between 0 and the
// last id given out, and the connection of the list with that id is taken.
CDatabase* findDatabase(int32_t handle);
// Every connection not yet closed, newest first.
const DatabaseList& databaseConnections();
