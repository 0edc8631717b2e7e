// Building the dispatch copies: the checked row everywhere but at the instruction starts of proven
// methods; at each of those, the longest run of the fused row list whose opcodes follow there, all
// of its instructions starts of proven methods, and none of them on a trapped byte.
#include "vm/DispatchCode.h"

#include "vm/VeskoClass.h"
#include "vm/opcodes/OpcodeTable.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int LONGEST_RUN = 6;

// A run's opcodes packed one a byte, the first in the lowest, so that a run is matched against the
// opcodes that follow an instruction start with one masked compare.
using OpcodeSequence = uint64_t;
static_assert(LONGEST_RUN * 8 <= 64);

struct Run {
    uint16_t row;
    int length;
    OpcodeSequence opcodes;
    OpcodeSequence mask; // the bytes of length opcodes
};

template <typename... Bytes>
Run runOf(DispatchRow row, Bytes... bytes)
{
    static_assert(sizeof...(Bytes) >= 2 && sizeof...(Bytes) <= LONGEST_RUN);
    OpcodeSequence opcodes = 0;
    int place = 0;
    ((opcodes |= OpcodeSequence(static_cast<uint8_t>(bytes)) << (8 * place++)), ...);
    constexpr int length = static_cast<int>(sizeof...(Bytes));
    return Run { row, length, opcodes, (OpcodeSequence(1) << (8 * length)) - 1 };
}

#define VESKO_BYTE_OF(row) OPCODE_##row

// The runs by their first opcode, longest first, so that the first one that fits is the longest.
using RunsByOpcode = std::array<std::vector<Run>, 256>;

const RunsByOpcode& runsByFirstOpcode()
{
    static const RunsByOpcode table = [] {
        std::vector<Run> list {
#define VESKO_RUN_ENTRY(name, ...) runOf(FUSED_ROW_##name, VESKO_MAP_ROWS(VESKO_BYTE_OF, __VA_ARGS__)),
            VESKO_FUSED_ROW_LIST(VESKO_RUN_ENTRY)
#undef VESKO_RUN_ENTRY
        };
        std::stable_sort(list.begin(), list.end(), [](const Run& a, const Run& b) { return a.length > b.length; });
        RunsByOpcode byOpcode;
        for (const Run& run : list)
            byOpcode[run.opcodes & 0xff].push_back(run);
        return byOpcode;
    }();
    return table;
}

// The opcodes of up to longest instructions that follow one another from offset, each on an
// instruction start of a proven method (whose operands lie inside it), none of them on a trapped
// byte: a run fits at offset when it is no longer than count and its opcodes are the first of these.
struct FollowingOpcodes {
    OpcodeSequence opcodes = 0;
    int count = 0;

    bool startWith(const Run& run) const { return run.length <= count && (opcodes & run.mask) == run.opcodes; }
};

FollowingOpcodes followingOpcodes(const uint8_t* code, const std::vector<bool>& proven, size_t offset,
    const std::vector<bool>* trapped, int longest)
{
    FollowingOpcodes following;
    while (following.count < longest && offset < proven.size() && proven[offset] && !(trapped && (*trapped)[offset])) {
        following.opcodes |= OpcodeSequence(code[offset]) << (8 * following.count++);
        offset += 1 + static_cast<size_t>(vmOperandWidth[code[offset]]);
    }
    return following;
}

}

void buildDispatchRows(const CVeskoClass& cls, const std::vector<bool>* trapped, std::vector<uint16_t>& rows)
{
    const uint8_t* code = cls.code.data();
    rows.assign(cls.code.size(), DISPATCH_CHECKED_FETCH);
    const std::vector<bool>& proven = cls.provenInstructions;
    const RunsByOpcode& runs = runsByFirstOpcode();
    for (size_t offset = 0; offset < rows.size() && proven.size() == rows.size(); ++offset) {
        if (!proven[offset])
            continue;
        rows[offset] = code[offset];
        const std::vector<Run>& candidates = runs[code[offset]];
        if (candidates.empty())
            continue;
        const FollowingOpcodes following = followingOpcodes(code, proven, offset, trapped, candidates.front().length);
        for (const Run& run : candidates) {
            if (following.startWith(run)) {
                rows[offset] = run.row;
                break;
            }
        }
    }
    if (trapped)
        for (size_t offset = 0; offset < trapped->size() && offset < rows.size(); ++offset)
            if ((*trapped)[offset])
                rows[offset] = DISPATCH_BREAKPOINT_TRAP;
}

const uint16_t* buildDispatchCode(CVeskoClass* cls)
{
    buildDispatchRows(*cls, nullptr, cls->dispatchCode);
    return cls->dispatchCode.data();
}
