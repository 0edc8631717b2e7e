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

struct Run {
    uint16_t row;
    int length;
    std::array<uint8_t, LONGEST_RUN> opcodes;
};

template <typename... Bytes>
Run runOf(DispatchRow row, Bytes... bytes)
{
    static_assert(sizeof...(Bytes) >= 2 && sizeof...(Bytes) <= LONGEST_RUN);
    return Run { row, static_cast<int>(sizeof...(Bytes)), { static_cast<uint8_t>(bytes)... } };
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
            byOpcode[run.opcodes[0]].push_back(run);
        return byOpcode;
    }();
    return table;
}

// True when the run's opcodes follow one another from offset, each on an instruction start of a
// proven method (whose operands lie inside it), none of them on a trapped byte.
bool runFits(const Run& run, const uint8_t* code, const std::vector<bool>& proven, size_t offset,
    const std::vector<bool>* trapped)
{
    for (int i = 0; i < run.length; ++i) {
        if (offset >= proven.size() || !proven[offset] || code[offset] != run.opcodes[static_cast<size_t>(i)]
            || (trapped && (*trapped)[offset]))
            return false;
        offset += 1 + static_cast<size_t>(vmOperandWidth[code[offset]]);
    }
    return true;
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
        for (const Run& run : runs[code[offset]]) {
            if (runFits(run, code, proven, offset, trapped)) {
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
