// The value stack through which scripts and natives exchange every argument and result. One
// process-wide stack of 1000 entries, vmDefaultStack, serves the interpreter and every native.
//
// A push that would fill the last places is reported ("Stack overflow") and dropped, so the stack
// holds at most 998 values; a pop from the empty stack is reported ("Stack underflow") and gives
// zeros without reading below the stack.
#pragma once

#include "foundation/Logger.h"
#include "vm/VeskoValue.h"

#include <bit>
#include <cstdint>
#include <cstring>

constexpr int VESKO_STACK_ENTRIES = 1000;

// Writes {type, payload} to a stack slot or local as one 8-byte store. A later 8-byte read of the
// slot (a pop, dup, push_local) then takes the value straight from the store buffer; after two
// 4-byte stores it would have to wait for both to reach the cache.
inline void storeVeskoValue(CVeskoValue* slot, uint32_t type, uint32_t payload)
{
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t word = type | uint64_t(payload) << 32;
        std::memcpy(slot, &word, sizeof word);
    } else {
        *slot = CVeskoValue { type, payload };
    }
}

// Reads a value whole, as storeVeskoValue writes it: one 8-byte load, which the processor takes
// straight from that store. A 4-byte load of the payload alone (the word's upper half) is not
// forwarded by every processor: it waits for the store to reach the cache, and the inline rows,
// each reading what the one before it pushed, would pay that wait at every instruction.
inline CVeskoValue loadVeskoValue(const CVeskoValue* slot)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t word;
        std::memcpy(&word, slot, sizeof word);
#if defined(__GNUC__)
        // Left alone, the compiler would load only the half that is used.
        asm("" : "+r"(word));
#endif
        return CVeskoValue { static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32) };
    } else {
        return *slot;
    }
}

class CVeskoStack {
public:
    // A stack over count entries at storage (owned by the caller).
    CVeskoStack(CVeskoValue* storage, int count);
    CVeskoStack(const CVeskoStack&) = delete;
    CVeskoStack& operator=(const CVeskoStack&) = delete;

    // Inline: every opcode pushes and pops; the reports stay out of line.
    void push(uint32_t type, uint32_t payload)
    {
        // The push that would reach the limit is refused: nothing is written there or beyond.
        if (m_top + 1 >= m_limit) [[unlikely]] {
            reportOverflow();
            return;
        }
        storeVeskoValue(m_top++, type, payload);
    }
    // The top value without a type check.
    CVeskoValue pop()
    {
        if (m_top == m_base) [[unlikely]] {
            reportUnderflow();
            return CVeskoValue { 0, 0 };
        }
        return *--m_top;
    }
    // The payload of the top value. It passes when the payload is 0, the types are equal, or
    // either is VESKO_ANY; otherwise "Popped wrong type %s, expected %s" is reported.
    uint32_t popTyped(uint32_t expectedType) { return checkedPayload(pop(), expectedType); }
    // The payload of a value already popped, checked as popTyped checks it (for a native whose
    // argument types depend on an argument popped before them).
    uint32_t checkedPayload(CVeskoValue value, uint32_t expectedType)
    {
        if (value.payload != 0 && value.type != expectedType && expectedType != VESKO_ANY && value.type != VESKO_ANY)
            [[unlikely]] reportWrongType(value.type, expectedType);
        return value.payload;
    }
    int depth() const { return static_cast<int>(m_top - m_base); }
    // The interpreter loop holds the top in a register between the handlers it calls and moves it
    // in and out with these; a top moved in lies between base and limit.
    CVeskoValue* top() const { return m_top; }
    void setTop(CVeskoValue* top) { m_top = top; }
    const CVeskoValue* base() const { return m_base; }
    const CVeskoValue* limit() const { return m_limit; }
    // Entry i from the bottom (0 .. depth - 1).
    const CVeskoValue& entry(int i) const { return m_base[i]; }
    // Drops every value.
    void clear() { m_top = m_base; }

    // Stack and opcode reports: printf-style, at most 1023 characters, through scriptError.
    void error(const char* fmt, ...) GORVAX_PRINTF(2, 3);
    // One trace line per entry from the bottom, then "Total Stack Entries = %d\n".
    void dump();

private:
    void reportOverflow();
    void reportUnderflow();
    void reportWrongType(uint32_t type, uint32_t expectedType);

    CVeskoValue* m_base;
    CVeskoValue* m_top;
    CVeskoValue* m_limit;
};

extern CVeskoStack vmDefaultStack;
