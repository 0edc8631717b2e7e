// The engine's table of native families, gathered from the entries their subsystems export.
#pragma once

#include <span>

#include "vm/NativeFamilies.h"

// Every family the engine is built with; handed to the registry when the scripts start.
std::span<const NativeFamily> engineNativeFamilies();
