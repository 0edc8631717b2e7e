// The NetworkConnection natives for acceptors (70101 to 70106) and HTTP requests (70201 to
// 70213), registered with the connection natives (NetworkConnectionNatives.h).
#pragma once

#include <span>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"

std::span<const NativeDeclaration> acceptorAndHttpNatives();
