// What the NetworkConnection natives' handlers share: reports under the family's name, and handle
// arguments looked up before the handler runs.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "foundation/Logger.h"

// The report of kind with the text "NetworkConnection: " and the formatted message: every report
// of the family begins with the family's name, whichever native makes it.
void networkReport(NativeReport kind, const char* fmt, ...) GORVAX_PRINTF(2, 3);

// A handle argument (CONNECTION in the declarations) looked up after the pops by Find(handle,
// action), which gives what the handle names (a record, a connection, a request; true for a
// handle that is only checked) or nothing after warning with the Action's words ("Attempted to
// <Action> a connection id ..."). When Required, nothing found fails the native (its neutral
// result; the handler is not called); otherwise the handler is called with nothing found and
// gives the native's own result for it.
template <auto Find, NativeLiteral Action, bool Required = true>
struct NetworkHandle {
    using Target = std::invoke_result_t<decltype(Find), uint32_t, const char*>;
    static constexpr std::string_view nativeType = "CONNECTION";
    // Read through a copy, never through the template parameter object (see Found::report).
    static constexpr NativeLiteral action = Action;
    uint32_t handle = 0;
    Target found {};

    static NetworkHandle pop() { return NetworkHandle { uint32_t(vmPopInt()), Target {} }; }
    bool resolve(const char*)
    {
        found = Find(handle, action.c_str());
        return found || !Required;
    }
    auto operator->() const { return found; }
};
