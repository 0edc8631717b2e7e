// The native registry: native number (family x 10000 + n) to handler, filled once at start-up by
// the family registrars in a fixed order. A syscall instruction resolves its number once and is
// rewritten into fast_syscall, whose operand is the index of the handler in the registry's own
// list of registered handlers (never an address), checked on every call.
#pragma once

#include <cstdint>
#include <vector>

using SyscallFunc = void (*)();

// Inserts the pair and answers true; a number already present keeps its first handler (false).
bool registerSyscall(int number, SyscallFunc handler);
// The handler of a number; null after "Illegal syscall: %d\n" for an unregistered one.
SyscallFunc lookupSyscall(int number);
// The index of a number's handler for a rewritten call; -1 after "Illegal syscall: %d\n".
int32_t lookupSyscallIndex(int number);
// The handler at an index from a rewritten call; null when the index names none.
SyscallFunc syscallHandlerAt(int32_t index);
// Numbers registered.
int syscallCount();
// True when the number is registered (no report).
bool isSyscallRegistered(int number);
// Every registered number, ascending.
std::vector<int> registeredSyscallNumbers();

// The registrars of the families handed over by setNativeFamilies (vm/NativeFamilies.h), in the
// registry's fixed order.
void registerAllSyscalls();
// Shutdown clean-up of the families that hold resources, in order: network, databases, then the
// script's shutdown callback (System).
void cleanupSyscalls();
