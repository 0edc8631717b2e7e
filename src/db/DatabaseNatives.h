// The database natives (family 13): scripts open ODBC connections, run SQL text and read result
// rows as string lists. Each connection is a CDatabase named by the handle 131000 + id; ids count
// up from 1 with every open, failed opens included, and are never reused. registerDatabaseNatives
// and cleanupDatabases are declared with the other families (vm/NativeFamilies.h).
#pragma once

#include <cstdint>

#include "db/Database.h"
#include "foundation/LinkedList.h"

inline constexpr int32_t kDatabaseHandleBase = 131000;

// The connection a handle names, or null: the id (handle - 131000) must lie between 0 and the
// last id given out, and the first connection of the list (newest first) with that id is taken.
CDatabase* findDatabase(int32_t handle);
// Every open connection, newest first.
const CLinkedList<CDatabase*>& databaseConnections();
