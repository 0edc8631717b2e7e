// Runs the classes of one class file: every method with a body is started as a thread (on a new
// object where it is not static), then a few scheduler passes run, all under an instruction budget
// and a heap budget; then the script world is released.
//
// The natives that touch nothing outside the script machine are registered: the string, Math,
// Shape and time families, and the System natives of the frame clock, collection, reports, the
// environment, the language and the preference stores made from texts. Natives that reach files,
// windows, sound, the network, databases or other processes, or that wait, are not.
//
// An input that begins with the class magic is a class file (assembled seeds, mutated by the
// fuzzer). Any other input is a program of the value-computing opcodes (literals, stack shape,
// arithmetic, comparisons, conversions, format_string, strings, dimensioning and bounds), locals,
// their elements, forward jumps and those natives, with operands drawn from interesting values, run
// as the static method of a class written here. Such a program always ends, so it runs twice: in
// the debugger's loop, which runs every instruction through its handler, and in the plain loop,
// which runs common instructions and runs of them inline; both must leave the same values and the
// same number of reports.
#include "support/ScriptFuzzing.h"

#include "engine/NativeDeclarations.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "host/MemoryCodeStream.h"
#include "natives/Angles.h"
#include "natives/MathNatives.h"
#include "natives/PrefsNatives.h"
#include "natives/ShapeNatives.h"
#include "natives/StringNatives.h"
#include "natives/SystemNativeParts.h"
#include "natives/TimeNatives.h"
#include "vm/ClassTable.h"
#include "vm/DispatchCode.h"
#include "vm/FixedAllocator.h"
#include "vm/PoolBlockGate.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/SyscallTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoRandom.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmLifeCycle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Heap bytes one input may take in all, freed or not, the blocks the VM's pools hand out
// included: big arrays, doubling strings and piles of objects end in refused allocations instead
// of exhausting the machine, and every run of an input gets as far as the first.
constexpr size_t HEAP_BUDGET = size_t(16) << 20;
size_t heapLeft = HEAP_BUDGET;

bool charge(size_t size)
{
    if (size > heapLeft)
        return false;
    heapLeft -= size;
    return true;
}

void* budgetHeap(size_t size, bool zeroed)
{
    if (!charge(size))
        return nullptr;
    return zeroed ? std::calloc(size, 1) : std::malloc(size);
}

// The pools grown once, before any input runs, to more blocks than the budget pays for: no
// input's block then comes from a chunk made (and charged) during it, which a later run of the
// same input would find ready and not pay for.
void growPoolsPastTheBudget()
{
    for (CFixedAllocator* pool : { &vmArrayPool, &vmObjectPool, &vmMethodPool, &vmThreadPool }) {
        const size_t blocks = HEAP_BUDGET / size_t(pool->blockSize()) + 1;
        for (size_t made = 0; made < blocks; made += size_t(pool->blocksPerChunk()))
            pool->addChunk();
    }
}

// The System natives registered: the frame clock (without an engine setFrameRate sets nothing),
// collection, the empty string, fatal errors and warnings as reports, the environment, the
// language, and the preference stores that a script makes and reads from texts. Left out: the
// boxes (a window), System:run (a process), the clipboard (the display), the preference and
// registry files, System:getInfo (the machine's memory and processor, read from the system and
// not the same from run to run), the shutdown callback (its method starts at the engine's
// shutdown, which no input reaches), and the stores' file reads and saves (prefsOpen, prefsSave),
// without which no store has a file to write.
constexpr int32_t SYSTEM_NATIVES_KEPT[] = { 60001, 60002, 60042, 60043, 60003, 60005, 60010, 60011, 60013, 60025,
    60029, 60031, 60032, 60033, 60034, 60035, 60036, 60037, 60038, 60039, 60041, 60044, 60045, 60046 };

// Natives whose results differ from one run of a program to the next: the clocks and the handles
// of preference stores, which count on across runs.
constexpr int32_t UNREPEATABLE_NATIVES[] = { 150001, 60002, 60042, 60029 };

void registerNativesKept()
{
    registerStringNatives();
    registerMathNatives();
    registerShapeNatives();
    registerTimeNatives();
    for (std::span<const NativeDeclaration> part : { frameTimeNatives(), systemNatives(), prefsNatives() })
        for (const NativeDeclaration& native : part)
            if (std::find(std::begin(SYSTEM_NATIVES_KEPT), std::end(SYSTEM_NATIVES_KEPT), native.number)
                != std::end(SYSTEM_NATIVES_KEPT))
                registerNatives({ &native, 1 });
}

// What a script run leaves in the natives' own state, undone after each run so that the next one
// starts as the engine does: no shapes, the angle unit in degrees, no preference stores.
void forgetNativeState()
{
    registerShapeNatives();
    setAngleType(ANGLE_DEGREES);
    releasePrefsStores();
}

// A native a program calls, and what its results make of the two runs' comparison.
struct ProgramNative {
    int32_t number;
    bool unrepeatable;
    bool makesArrays;
};
std::vector<ProgramNative> programNatives;

void listProgramNatives()
{
    for (int number : registeredSyscallNumbers()) {
        const std::string_view results = nativeDeclaration(number)->results;
        const bool unrepeatable = std::find(std::begin(UNREPEATABLE_NATIVES), std::end(UNREPEATABLE_NATIVES), number)
            != std::end(UNREPEATABLE_NATIVES);
        const bool arrays = results.find("STRING") != std::string_view::npos || results.find("[]") != std::string_view::npos;
        programNatives.push_back({ number, unrepeatable, arrays });
    }
}

constexpr uint32_t CLASS_MAGIC = 0xABCDABCDu;

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte() { return size ? (--size, *data++) : 0; }
    uint32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value | uint32_t(byte()) << (8 * i);
        return value;
    }
};

enum class Operand { NONE, BYTE, INT, FLOAT, STRING, LOCAL, JUMP, METHOD, NATIVE };

struct ProgramOpcode {
    uint8_t opcode;
    Operand operand;
};

const ProgramOpcode PROGRAM_OPCODES[] = {
    // push_int8, push_int32, push_float, push_string, pop, swap, dup
    { 6, Operand::BYTE }, { 7, Operand::INT }, { 140, Operand::FLOAT }, { 60, Operand::STRING }, { 13, Operand::NONE },
    { 76, Operand::NONE }, { 108, Operand::NONE },
    // add_int, sub_int, mul_int, div_int, neg_int, mod, rand_int, not_int, and, or
    { 24, Operand::NONE }, { 25, Operand::NONE }, { 26, Operand::NONE }, { 27, Operand::NONE }, { 28, Operand::NONE },
    { 69, Operand::NONE }, { 70, Operand::NONE }, { 72, Operand::NONE }, { 42, Operand::NONE }, { 43, Operand::NONE },
    // eq_int .. gt_int, band, bor, min_int, max_int, abs_int, bnot, lshf_int, rshf_int, between
    { 44, Operand::NONE }, { 45, Operand::NONE }, { 46, Operand::NONE }, { 47, Operand::NONE }, { 48, Operand::NONE },
    { 49, Operand::NONE }, { 98, Operand::NONE }, { 99, Operand::NONE }, { 104, Operand::NONE }, { 105, Operand::NONE },
    { 106, Operand::NONE }, { 180, Operand::NONE }, { 194, Operand::NONE }, { 195, Operand::NONE },
    { 196, Operand::NONE }, { 197, Operand::NONE },
    // float arithmetic 125..129, min, max, abs, comparisons 134..139, rand_float
    { 125, Operand::NONE }, { 126, Operand::NONE }, { 127, Operand::NONE }, { 128, Operand::NONE },
    { 129, Operand::NONE }, { 131, Operand::NONE }, { 132, Operand::NONE }, { 133, Operand::NONE },
    { 134, Operand::NONE }, { 135, Operand::NONE }, { 136, Operand::NONE }, { 137, Operand::NONE },
    { 138, Operand::NONE }, { 139, Operand::NONE }, { 141, Operand::NONE },
    // eq_struct, neq_struct
    { 190, Operand::BYTE }, { 191, Operand::BYTE },
    // itof, ftoi, itos, stoi, ftos, stof, format_string
    { 119, Operand::NONE }, { 120, Operand::NONE }, { 121, Operand::NONE }, { 122, Operand::NONE },
    { 123, Operand::NONE }, { 124, Operand::NONE }, { 186, Operand::NONE },
    // add_str, add_chr, strcat, streq, strlen
    { 61, Operand::NONE }, { 110, Operand::NONE }, { 174, Operand::NONE }, { 109, Operand::NONE }, { 71, Operand::NONE },
    // dim[], dim[,], dim[int], col_lower, col_upper, col_size, row_lower, row_upper, row_size
    { 64, Operand::NONE }, { 77, Operand::NONE }, { 178, Operand::NONE }, { 66, Operand::NONE }, { 67, Operand::NONE },
    { 68, Operand::NONE }, { 91, Operand::NONE }, { 92, Operand::NONE }, { 93, Operand::NONE },
    // push_local, pop_local, push_local[], pop_local[], and the common ones again: the runs the plain
    // loop fuses are made of them
    { 8, Operand::LOCAL }, { 14, Operand::LOCAL }, { 50, Operand::LOCAL }, { 55, Operand::LOCAL },
    { 8, Operand::LOCAL }, { 14, Operand::LOCAL }, { 6, Operand::BYTE }, { 24, Operand::NONE }, { 25, Operand::NONE },
    { 140, Operand::FLOAT }, { 125, Operand::NONE }, { 127, Operand::NONE }, { 108, Operand::NONE },
    // jump, if_eq, if_neq, iftop_eq, iftop_neq: forward only
    { 2, Operand::JUMP }, { 40, Operand::JUMP }, { 41, Operand::JUMP }, { 188, Operand::JUMP }, { 189, Operand::JUMP },
    // call_static, call_me, call_method, and call_static after an argument made of a local
    { 21, Operand::METHOD }, { 19, Operand::METHOD }, { 20, Operand::METHOD }, { 8, Operand::LOCAL },
    { 21, Operand::METHOD },
    // syscall of one of the natives registered
    { 62, Operand::NATIVE }, { 62, Operand::NATIVE }, { 62, Operand::NATIVE },
};

// The program's locals after the receiver (local 0), with a local index past them.
const uint32_t PROGRAM_LOCAL_TYPES[] = { VESKO_INT32 | VESKO_ARRAY_BIT, VESKO_INT32, VESKO_FLOAT, VESKO_ANY, VESKO_NONE,
    VESKO_INT32 };
constexpr uint32_t PROGRAM_LOCAL_COUNT = sizeof PROGRAM_LOCAL_TYPES / sizeof PROGRAM_LOCAL_TYPES[0];

const uint32_t INTERESTING_INTS[] = { 0, 1, 2, 3, 20, 21, 31, 32, 33, 255, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF,
    0x00010005, 4000001, 4000002, 100000 };
const uint32_t INTERESTING_FLOATS[] = { 0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x7FC00000, 0xFFC00001,
    0x7F800001, 0x7F800000, 0xFF800000, 0x4F000000, 0x4F800000, 0x5F000000, 0x7F7FFFFF, 0x00000001 };
const char* const PROGRAM_STRINGS[] = { "F", "run()V", "%d", "%s=%d", "%x %c %5.2s|%-8u", "%*.*d%%", "%n%f%lld",
    "  42abc", "-1e3", "abc", "", "2147483648", "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s", "next(I)I" };
constexpr int PROGRAM_STRING_COUNT = int(sizeof PROGRAM_STRINGS / sizeof PROGRAM_STRINGS[0]);

template <size_t N>
uint32_t interestingOrRaw(Input& in, const uint32_t (&values)[N])
{
    uint8_t choice = in.byte();
    return choice < N ? values[choice] : in.word();
}

void appendWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Opcodes that make arrays: push_string, add_str, dim[], dim[,], itos, ftos, add_chr, strcat,
// dim[int], format_string.
bool makesArrays(uint8_t opcode)
{
    const uint8_t makers[] = { 60, 61, 64, 77, 121, 123, 110, 174, 178, 186 };
    return std::find(std::begin(makers), std::end(makers), opcode) != std::end(makers);
}

// What makes two runs of a program differ: random numbers, array handles and the natives whose
// results differ from run to run.
struct ProgramTraits {
    bool unrepeatable = false;
    bool arrays = false;
};

// The program's bytecode, ended by "end". A jump skips 0 to 7 of the instructions after it.
std::vector<uint8_t> programCode(Input& in, ProgramTraits& traits)
{
    std::vector<uint8_t> code;
    std::vector<size_t> starts;
    std::vector<std::pair<size_t, size_t>> jumps; // the jump's index in starts, instructions skipped
    while (in.size) {
        const ProgramOpcode& op = PROGRAM_OPCODES[in.byte() % (sizeof PROGRAM_OPCODES / sizeof PROGRAM_OPCODES[0])];
        traits.unrepeatable = traits.unrepeatable || op.opcode == 70 || op.opcode == 141;
        traits.arrays = traits.arrays || makesArrays(op.opcode);
        starts.push_back(code.size());
        code.push_back(op.opcode);
        switch (op.operand) {
        case Operand::NONE: break;
        case Operand::BYTE: code.push_back(in.byte()); break;
        case Operand::INT: appendWord(code, interestingOrRaw(in, INTERESTING_INTS)); break;
        case Operand::FLOAT: appendWord(code, interestingOrRaw(in, INTERESTING_FLOATS)); break;
        // 0 and the count + 1 are out of range.
        case Operand::STRING: appendWord(code, in.byte() % (PROGRAM_STRING_COUNT + 2)); break;
        case Operand::LOCAL: appendWord(code, in.byte() % (PROGRAM_LOCAL_COUNT + 2)); break;
        // 3 and 4 name next(I)I as a static and as an object method; 2 is the script, 1 the
        // class, 0 and 5 are out of range.
        case Operand::METHOD: appendWord(code, in.byte() % 6); break;
        case Operand::NATIVE: {
            const ProgramNative& native = programNatives[in.byte() % programNatives.size()];
            traits.unrepeatable = traits.unrepeatable || native.unrepeatable;
            traits.arrays = traits.arrays || native.makesArrays;
            appendWord(code, uint32_t(native.number));
            break;
        }
        case Operand::JUMP:
            jumps.emplace_back(starts.size() - 1, in.byte() % 8);
            appendWord(code, 0);
            break;
        }
    }
    starts.push_back(code.size());
    code.push_back(4);
    for (const auto& [jump, skipped] : jumps) {
        const size_t target = starts[std::min(jump + 1 + skipped, starts.size() - 1)];
        const uint32_t offset = static_cast<uint32_t>(target - starts[jump]);
        std::memcpy(&code[starts[jump] + 1], &offset, sizeof offset);
    }
    return code;
}

// One class "F" with the strings above, the static method run()V holding the program and
// next(I)I, which gives its argument plus one, called as a static and as an object method.
std::vector<uint8_t> programClass(Input& in, ProgramTraits& traits)
{
    std::vector<uint8_t> code = programCode(in, traits);
    const uint32_t nextOffset = static_cast<uint32_t>(code.size());
    // push_local 1, push_int8 1, add_int, return
    code.insert(code.end(), { 8, 1, 0, 0, 0, 6, 1, 24, 5 });
    std::vector<uint8_t> file;
    auto words = [&file](std::initializer_list<uint32_t> values) {
        for (uint32_t value : values)
            appendWord(file, value);
    };
    words({ CLASS_MAGIC, 0, 0, 0, 0, 0 });
    words({ 0, CLASS_MAGIC, 0, CLASS_MAGIC, 0, CLASS_MAGIC, 0, CLASS_MAGIC }); // frameworks, autoloads, members, statics
    // two code entries: run()V's code and type list at offset 0, next(I)I's after them
    const uint32_t nextTypes = 4 * (2 + PROGRAM_LOCAL_COUNT);
    words({ 2, 0, 0, nextOffset, nextTypes, CLASS_MAGIC });
    // the type lists: run()V's locals without arguments, next(I)I's one INT32 argument
    words({ nextTypes + 12, PROGRAM_LOCAL_COUNT, 0 });
    for (uint32_t type : PROGRAM_LOCAL_TYPES)
        words({ type });
    words({ 1, 1, VESKO_INT32 });
    words({ CLASS_MAGIC });
    const uint32_t nextName = PROGRAM_STRING_COUNT;
    words({ 4, REF_CLASS, 0, 1, 1, 0, 0, 0, REF_METHOD, REF_STATIC | REF_SCRIPT, 1, 2, 0, 1, 0, REF_METHOD, REF_STATIC, 1,
        nextName, 0, 2, 0, REF_METHOD, 0, 1, nextName, 0, 2, 0, CLASS_MAGIC });
    std::string strings;
    words({ uint32_t(PROGRAM_STRING_COUNT) });
    for (const char* text : PROGRAM_STRINGS) {
        words({ uint32_t(strings.size()) });
        strings.append(text, std::strlen(text) + 1);
    }
    words({ CLASS_MAGIC, uint32_t(strings.size()) });
    file.insert(file.end(), strings.begin(), strings.end());
    words({ CLASS_MAGIC, uint32_t(code.size()) });
    file.insert(file.end(), code.begin(), code.end());
    words({ CLASS_MAGIC, CLASS_MAGIC });
    return file;
}

}

namespace {

QuietLogger logger;
BudgetDebugger budget;

struct Outcome {
    std::vector<CVeskoValue> values;
    int errors;
};

// Loads the class file and runs every method with a body as a thread for a few scheduler passes,
// in the debugger's loop under the instruction budget or in the plain loop; then releases the
// script world. The plain loop runs only programs that end by themselves.
Outcome runClasses(const uint8_t* data, size_t size, bool debugLoop)
{
    setLogger(&logger);
    logger.errors = 0;
    heapLeft = HEAP_BUDGET;
    setHeapFunction(budgetHeap);
    setPoolBlockGate(charge);
    setCodeStreamFactory(nullptr); // no files: a parent or autoload is simply missing
    vmInit(&budget);
    budget.enabled = debugLoop ? 1 : 0;
    budget.spent = 0;
    randomRange(-12345, -12345);
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(data, static_cast<int>(size));
    RawLoadClass(std::move(stream), nullptr);
    for (size_t index = 1; index < vmClassTable.size(); ++index) {
        CVeskoClass* cls = vmClassTable[index].cls;
        // The plain loop's dispatch copy is built from any code that loaded.
        dispatchCodeOf(cls);
        for (int r = 1; r <= cls->RefCount; ++r) {
            const RefEntry& ref = cls->refs[static_cast<size_t>(r)];
            if (ref.type != REF_METHOD || ref.classI != 1 || ref.dataI == 0)
                continue;
            uint32_t object = (ref.flags & REF_STATIC) ? 0 : newObject(static_cast<uint32_t>(cls->ClassHandle));
            CVeskoScheduler::startThread(cls->ClassHandle, static_cast<int>(object), ref.dataI);
        }
    }
    for (int pass = 0; pass < 3; ++pass)
        vmTick();
    Outcome outcome { {}, logger.errors };
    for (int i = 0; i < vmDefaultStack.depth(); ++i)
        outcome.values.push_back(vmDefaultStack.entry(i));
    vmReset();
    forgetNativeState();
    setPoolBlockGate(nullptr);
    setHeapFunction(nullptr);
    return outcome;
}

bool sameValues(const std::vector<CVeskoValue>& a, const std::vector<CVeskoValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].payload != b[i].payload)
            return false;
    return true;
}

}

// Called once before the first input: the set-up no input pays for.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerNativesKept();
    listProgramNatives();
    growPoolsPastTheBudget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t magic = CLASS_MAGIC;
    if (size >= 4 && std::memcmp(data, &magic, 4) == 0) {
        runClasses(data, size, true);
        return 0;
    }
    Input in { data, size };
    ProgramTraits traits;
    const std::vector<uint8_t> program = programClass(in, traits);
    const Outcome handlers = runClasses(program.data(), program.size(), true);
    const Outcome plain = runClasses(program.data(), program.size(), false);
    // A program that drew random numbers, made arrays (whose handles, and what is computed from
    // them, differ from run to run) or called a native whose results differ from run to run is only
    // run both ways.
    if (!traits.unrepeatable && !traits.arrays && (!sameValues(handlers.values, plain.values) || handlers.errors != plain.errors)) {
        std::fprintf(stderr, "the loops differ: %zu values and %d errors through the handlers, %zu and %d inline\n",
            handlers.values.size(), handlers.errors, plain.values.size(), plain.errors);
        for (const Outcome* outcome : { &handlers, &plain })
            for (const CVeskoValue& value : outcome->values)
                std::fprintf(stderr, "%s{%#x, %#x}\n", outcome == &plain ? "  inline " : "handlers ", value.type, value.payload);
        std::abort();
    }
    return 0;
}
