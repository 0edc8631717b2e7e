// Reading, checking and linking one class record, the index checks, reference resolution and the
// call rules. The record layout (32-bit little-endian words):
//
//   0xABCDABCD magic ("DNIB" or the end of the stream instead: no further class)
//   5 header words (skipped)
//   FrameworkCount, FrameworkCount Class-ref indexes      0xABCDABCD  ("2Bad file format")
//   AutoloadCount, string indexes                         0xABCDABCD  ("3...")
//   MemberCount, {type, payload} default member values    0xABCDABCD  ("4...")
//   StaticCount, {type, payload} initial static values    0xABCDABCD  ("5...")
//   CodeCount, {code offset, types offset} code entries   0xABCDABCD  ("6...")
//   local data size, bytes (type lists {L, A, L types})   0xABCDABCD  ("7...")
//   RefCount, {type, flags, classI, nameI, fixupR, dataI, spare}  0xABCDABCD  ("8...")
//   StringCount, byte offsets into the string data        0xABCDABCD  ("9...")
//   string data size, zero-terminated strings             0xABCDABCD  ("10...")
//   code size, bytecode
//   0xABCDABCD, or 0x12345678 and scrambled trace lines up to a "%" line  ("11...")
//   0xABCDABCD end marker                                              ("12...")
//
// Nothing in a record is trusted: counts are bounded by the bytes that exist, and every offset
// and index is checked against the tables before the class is accepted.
#include "vm/VeskoClass.h"

#include "foundation/Memory.h"
#include "vm/ClassTable.h"
#include "vm/CodeStream.h"
#include "vm/DispatchCode.h"
#include "vm/Interpreter.h"
#include "vm/MethodProof.h"
#include "vm/ScriptError.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/debug/VeskoDebugger.h"
#include "vm/opcodes/OpcodeTable.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Separates the sections of a class record and closes it; the end of every section is checked
// against it.
constexpr uint32_t MARKER = 0xABCDABCDu;
// Stands in place of the section marker after the code and begins the trace lines read by
// readTrace.
constexpr uint32_t TRACE_MARKER = 0x12345678u;
// Where a class would begin, this word ends the run of classes, and readFromStream gives 1.
constexpr uint32_t BOUND_MARKER = 0x42494E44u;
// readBlock grows its buffer by at most this much at a time. A size word far beyond the stream's
// bytes therefore costs no more than one chunk past the data read.
constexpr size_t BLOCK_CHUNK = 64 * 1024;

const char* streamNameOf(CCodeStream* stream)
{
    const char* name = stream->name();
    return name ? name : "(memory)";
}

// Reads a block of size bytes, never more than the stream holds (plus one chunk of zeros).
void readBlock(CCodeStream* stream, uint32_t size, std::vector<uint8_t>& out)
{
    // The loop stops at the end of the stream, leaving out shorter than size, which the caller
    // compares. Example: size 200000 with 10 bytes left resizes to one chunk of 65536, reads the
    // 10 bytes, meets eof and stops with 65536 bytes.
    out.clear();
    while (out.size() < size && !stream->eof()) {
        size_t chunk = std::min<size_t>(BLOCK_CHUNK, size - out.size());
        size_t old = out.size();
        out.resize(old + chunk);
        stream->readBytes(out.data() + old, static_cast<int>(chunk));
    }
}

// Calls readOne for each of count records while the stream has data; false when it ran out.
template <typename ReadOne>
bool readRecords(CCodeStream* stream, uint32_t count, ReadOne readOne)
{
    // eof is checked before each record, so a count word of billions stops at the end of the
    // stream instead of looping on. The false result marks the class malformed.
    for (uint32_t i = 0; i < count; ++i) {
        if (stream->eof())
            return false;
        readOne();
    }
    return true;
}

// Reads 4 bytes at at through memcpy, which needs no alignment. The caller keeps at + 4 within
// bytes.
int32_t wordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

} // namespace

// A failed allocation gives null without a report, and both deletes free through memFree.
void* CVeskoClass::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return memAllocUnreported(size);
}

void CVeskoClass::operator delete(void* record) noexcept
{
    memFree(record);
}

void CVeskoClass::operator delete(void* record, const std::nothrow_t&) noexcept
{
    memFree(record);
}

// Gives 1 when there is no further class and 0 after reading one, well formed or not. A bad record
// is read on to its end, each bad marker reported by its number, and then flagged through
// m_malformed rather than stopping the stream.
int CVeskoClass::readFromStream(CCodeStream* stream, CVeskoClass* cls)
{
    const char* streamName = streamNameOf(stream);
    uint32_t magic = stream->readU32();
    // A zero magic counts as the end only when the stream really ran out; a zero word followed by
    // more data is a bad format.
    if (magic == BOUND_MARKER || (magic == 0 && stream->eof()))
        return 1;
    bool ok = true;
    auto marker = [&](int number) {
        if (stream->readU32() != MARKER) {
            scriptError("%dBad file format in %s", number, streamName);
            ok = false;
        }
    };
    auto word = [&]() { return static_cast<int32_t>(stream->readU32()); };
    if (magic != MARKER) {
        scriptError("1Bad file format in %s", streamName);
        ok = false;
    }
    for (int i = 0; i < 5; ++i)
        stream->readU32();

    // Frameworks and autoload keep no entry 0. Frameworks[0] is the class ref of the parent, which
    // link attaches.
    ok &= readRecords(stream, stream->readU32(), [&] { cls->Frameworks.push_back(word()); });
    marker(2);
    ok &= readRecords(stream, stream->readU32(), [&] { cls->autoload.push_back(word()); });
    marker(3);
    // Each indexed table gets a zero entry 0 first, so indexes from the record start at 1 and 0
    // can mean none. The counts set below are the sizes less this entry.
    cls->MemberVars.assign(1, CVeskoValue { 0, 0 });
    ok &= readRecords(stream, stream->readU32(), [&] {
        uint32_t type = stream->readU32();
        cls->MemberVars.push_back({ type, stream->readU32() });
    });
    marker(4);
    cls->StaticVars.assign(1, CVeskoValue { 0, 0 });
    ok &= readRecords(stream, stream->readU32(), [&] {
        uint32_t type = stream->readU32();
        cls->StaticVars.push_back({ type, stream->readU32() });
    });
    marker(5);
    cls->CodeEntries.assign(1, CodeEntry {});
    ok &= readRecords(stream, stream->readU32(), [&] {
        CodeEntry entry;
        entry.codeOffset = word();
        entry.typesOffset = word();
        // index is the entry's own position in CodeEntries, counting from 1. link overwrites it
        // with the parent's index in an inherited entry.
        entry.index = static_cast<int32_t>(cls->CodeEntries.size());
        cls->CodeEntries.push_back(entry);
    });
    marker(6);
    uint32_t size = stream->readU32();
    readBlock(stream, size, cls->localData);
    ok &= cls->localData.size() == size;
    marker(7);
    cls->refs.assign(1, RefEntry {});
    ok &= readRecords(stream, stream->readU32(), [&] {
        RefEntry ref;
        ref.type = word();
        ref.flags = word();
        ref.classI = word();
        ref.nameI = word();
        ref.fixupR = word();
        ref.dataI = word();
        stream->readU32(); // spare word, not kept
        cls->refs.push_back(ref);
    });
    marker(8);
    cls->StringEntries.assign(1, 0);
    ok &= readRecords(stream, stream->readU32(), [&] { cls->StringEntries.push_back(word()); });
    marker(9);
    size = stream->readU32();
    std::vector<uint8_t> strings;
    readBlock(stream, size, strings);
    ok &= strings.size() == size;
    cls->stringData.assign(strings.begin(), strings.end());
    marker(10);
    size = stream->readU32();
    readBlock(stream, size, cls->code);
    ok &= cls->code.size() == size;
    // After the code comes either the section marker, or TRACE_MARKER followed by trace lines;
    // either way the closing marker must follow.
    uint32_t traceWord = stream->readU32();
    if (traceWord == TRACE_MARKER) {
        readTrace(stream, cls);
    } else if (traceWord != MARKER) {
        scriptError("11Bad file format in %s", streamName);
        ok = false;
    }
    if (stream->readU32() != MARKER) {
        scriptError("12Bad file format in %s", streamName);
        ok = false;
    }

    // The counts and sizes are taken before the padding bytes below, so validate checks offsets
    // against the declared data only.
    cls->RefCount = static_cast<int32_t>(cls->refs.size() - 1);
    cls->MemberCount = static_cast<int32_t>(cls->MemberVars.size() - 1);
    cls->StaticCount = static_cast<int32_t>(cls->StaticVars.size() - 1);
    cls->CodeCount = static_cast<int32_t>(cls->CodeEntries.size() - 1);
    cls->StringCount = static_cast<int32_t>(cls->StringEntries.size() - 1);
    cls->localDataSize = static_cast<int32_t>(cls->localData.size());
    cls->stringDataSize = static_cast<int32_t>(cls->stringData.size());
    cls->codeSize = static_cast<int32_t>(cls->code.size());
    // One zero byte after each block, so that a string or list at the very end stays terminated.
    cls->localData.push_back(0);
    cls->stringData.push_back(0);
    cls->code.push_back(0);
    // Method proofs and the own-ref table are built only for a record that was read whole and
    // passed validate.
    cls->m_malformed = !ok || !cls->validate(streamName);
    if (!cls->m_malformed) {
        proveMethods(*cls);
        cls->m_ownRefs.build(*cls);
    }
    return 0;
}

// Every index and offset of the record against the tables that exist.
bool CVeskoClass::validate(const char* streamName)
{
    // The checks run in stages, and each stage that fails ends the check. Later stages print names
    // through stringAt and index tables by ref fields, so they only see data already checked.
    bool ok = true;
    // A string ends inside the data when a zero byte follows its offset: when the offset is at or
    // before the last zero byte of the data.
    int64_t lastZero = -1;
    // Example: data "ab\0cd" of 5 bytes has its last zero at 2, so offsets 0..2 end inside the
    // data and offset 3 does not. Data without a zero leaves lastZero at -1 and refuses every
    // string.
    for (int64_t i = stringDataSize - 1; i >= 0 && lastZero < 0; --i)
        if (stringData[static_cast<size_t>(i)] == 0)
            lastZero = i;
    for (int n = 1; n <= StringCount; ++n) {
        int32_t offset = StringEntries[n];
        if (offset < 0 || offset > lastZero) {
            scriptError("String %d at offset %d does not end inside the string data (0..%d) in %s", n, offset,
                stringDataSize - 1, streamName);
            ok = false;
        }
    }
    if (!ok)
        return false;
    auto classRefOk = [&](int i) { return i >= 0 && i <= RefCount && refs[i].type == REF_CLASS; };
    auto stringOk = [&](int n) { return n >= 1 && n <= StringCount; };
    // Ref 1 must be a class ref, because link makes it name this class itself.
    if (RefCount < 1 || !classRefOk(1)) {
        checkClassRef(1);
        return false;
    }
    for (int i = 1; i <= RefCount; ++i) {
        const RefEntry& ref = refs[i];
        // Types outside REF_STRING..REF_STATICVAR are refused. Types from REF_METHOD up belong to
        // a class, whose ref must be a class ref.
        if (ref.type < REF_STRING || ref.type > REF_STATICVAR) {
            scriptError("Ref %d has an unknown type %d in %s", i, ref.type, streamName);
            ok = false;
            continue;
        }
        if (!stringOk(ref.nameI)) {
            checkStringIndex(ref.nameI);
            ok = false;
        }
        if (ref.type >= REF_METHOD && !classRefOk(ref.classI)) {
            checkClassRef(ref.classI);
            ok = false;
        }
        // Only refs into this class (class ref 1) have their data index checked here, against the
        // code entries, members or statics.
        bool own = ref.classI == 1;
        if (ref.type == REF_METHOD && own && (ref.dataI < 0 || ref.dataI > CodeCount)) {
            scriptError("Code index %d out of range (%d..%d)", ref.dataI, 0, CodeCount);
            ok = false;
        } else if (ref.type == REF_MEMBER && own && (ref.dataI < 0 || ref.dataI > MemberCount)) {
            scriptError("Member index %d out of range (%d..%d)\n", ref.dataI, 0, MemberCount);
            ok = false;
        } else if (ref.type == REF_STATICVAR && own && (ref.dataI < 0 || ref.dataI > StaticCount)) {
            checkStaticIndex(ref.dataI);
            ok = false;
        }
    }
    if (!ok)
        return false;
    for (int32_t framework : Frameworks) {
        if (!classRefOk(framework)) {
            checkClassRef(framework);
            ok = false;
        }
    }
    for (int32_t index : autoload) {
        if (!stringOk(index)) {
            checkStringIndex(index);
            ok = false;
        }
    }
    // Entries with typesOffset -1 have no body here; link fills them from the parent. The loop
    // stops at the first bad entry.
    for (int i = 1; i <= CodeCount && ok; ++i) {
        const CodeEntry& entry = CodeEntries[i];
        if (entry.typesOffset == -1)
            continue;
        // The type list starts at the offset rounded down to a word: a locals word, an args word,
        // then one type word per local. Example: offset 18 reads at 16, and 3 locals need
        // localDataSize of at least 16 + 8 + 12 = 36.
        int64_t at = entry.typesOffset & ~3;
        if (entry.typesOffset < 0 || at + 8 > localDataSize) {
            scriptError(
                "Code entry %d has its type list outside the local data (0..%d) in %s", i, localDataSize, streamName);
            ok = false;
            break;
        }
        int32_t locals = wordAt(localData, static_cast<size_t>(at));
        int32_t args = wordAt(localData, static_cast<size_t>(at + 4));
        // args may not exceed locals, and locals may not exceed MAX_LOCAL_COUNT.
        if (locals < 0 || locals > MAX_LOCAL_COUNT || args < 0 || args > locals) {
            scriptError("localCount (%d) out of range (%d..%d)", locals, 0, MAX_LOCAL_COUNT);
            ok = false;
        } else if (at + 8 + 4 * static_cast<int64_t>(locals) > localDataSize) {
            scriptError(
                "Code entry %d has its type list outside the local data (0..%d) in %s", i, localDataSize, streamName);
            ok = false;
        } else if (entry.codeOffset < 0 || entry.codeOffset >= codeSize) {
            scriptError("Code entry %d starts at %d outside the code (0..%d) in %s", i, entry.codeOffset, codeSize - 1,
                streamName);
            ok = false;
        }
    }
    // verifyCode runs only when every entry passed, since it indexes its table of instruction
    // starts by the code offsets checked here.
    return ok && verifyCode(streamName);
}

// Walks the code instruction by instruction: every operand must end inside the code, every method
// must start on an instruction, and every jump must land on one.
bool CVeskoClass::verifyCode(const char* streamName)
{
    // starts marks each offset where an instruction begins, walking from offset 0 in steps of 1 +
    // operand width; it has one spare place at codeSize.
    std::vector<bool> starts(static_cast<size_t>(codeSize) + 1, false);
    for (int32_t at = 0; at < codeSize;) {
        starts[static_cast<size_t>(at)] = true;
        int width = opcodeOperandWidth(code[static_cast<size_t>(at)]);
        if (width < 0)
            width = 0; // illegal opcodes are reported when reached
        // An instruction whose operands would pass the end refuses the whole code, so the second
        // walk reads every operand inside the code.
        if (static_cast<int64_t>(at) + 1 + width > codeSize) {
            scriptError("Instruction at code offset %d runs past the end of the code (%d bytes) in %s", at, codeSize,
                streamName);
            return false;
        }
        at += 1 + width;
    }
    for (int i = 1; i <= CodeCount; ++i) {
        const CodeEntry& entry = CodeEntries[i];
        // After validate an entry's code offset lies in 0..codeSize - 1, so it can index starts.
        if (entry.typesOffset != -1 && !starts[static_cast<size_t>(entry.codeOffset)]) {
            scriptError("Code entry %d starts at %d inside an instruction in %s", i, entry.codeOffset, streamName);
            return false;
        }
    }
    for (int32_t at = 0; at < codeSize;) {
        uint8_t op = code[static_cast<size_t>(at)];
        int width = std::max(0, opcodeOperandWidth(op));
        if (opcodeHasCodeOffset(op)) {
            // A jump operand is relative to the jump instruction's own offset, and the target must
            // be an instruction start inside the code. Opcode 176 with its own offset as target is
            // let through.
            int64_t target = static_cast<int64_t>(at) + wordAt(code, static_cast<size_t>(at) + 1);
            bool clears = op == 176 && target == at;
            if (!clears && (target < 0 || target >= codeSize || !starts[static_cast<size_t>(target)])) {
                scriptError("Jump at code offset %d to %lld out of range (%d..%d) in %s", at,
                    static_cast<long long>(target), 0, codeSize - 1, streamName);
                return false;
            }
        }
        at += 1 + width;
    }
    return true;
}

// Overwrites one 5-byte instruction (opcode, then a 32-bit operand low byte first) and tells
// whether it did. The whole instruction must lie in the code, so offset runs 0..codeSize - 5.
bool CVeskoClass::rewriteInstruction(int32_t offset, uint8_t opcode, uint32_t operand)
{
    constexpr int32_t LENGTH = 1 + sizeof operand;
    if (offset < 0 || offset > codeSize - LENGTH)
        return false;
    uint8_t* const instruction = code.data() + offset;
    // The code of a proven method changes only where one of its instructions becomes another of
    // the same width and flow, so that the proof holds.
    const auto provenAt = [&](int64_t at) {
        return at >= 0 && static_cast<size_t>(at) < provenInstructions.size() && provenInstructions[static_cast<size_t>(at)];
    };
    const bool proven = provenAt(offset);
    // At a proven instruction, only a swap between two non-jumping instructions with 4-byte
    // operands and the same fall-through is accepted.
    if (proven) {
        const uint8_t old = instruction[0];
        if (opcodeOperandWidth(opcode) != LENGTH - 1 || opcodeOperandWidth(old) != LENGTH - 1 || opcodeJumps(opcode)
            || opcodeJumps(old) || opcodeFallsThrough(opcode) != opcodeFallsThrough(old))
            return false;
    } else {
        // Away from proven instruction starts, the write is refused when any proven instruction
        // overlaps the 5 bytes. That is one starting up to WIDEST_OPERANDS before offset whose
        // operands reach offset, or one starting inside the span.
        for (int64_t at = int64_t(offset) - WIDEST_OPERANDS; at < int64_t(offset) + LENGTH; ++at)
            if (provenAt(at) && at + 1 + std::max(0, opcodeOperandWidth(code[static_cast<size_t>(at)])) > offset)
                return false;
    }
    instruction[0] = opcode;
    for (size_t k = 0; k < sizeof operand; ++k)
        instruction[1 + k] = static_cast<uint8_t>(operand >> (8 * k));
    // Any other byte holds the checked row in the dispatch copies, which reads the opcode from the
    // code itself; a trap stays a trap.
    if (proven && static_cast<size_t>(offset) < dispatchCode.size())
        dispatchCode[static_cast<size_t>(offset)] = opcode;
    if (proven && static_cast<size_t>(offset) < trappedDispatchCode.size()
        && trappedDispatchCode[static_cast<size_t>(offset)] != DISPATCH_BREAKPOINT_TRAP)
        trappedDispatchCode[static_cast<size_t>(offset)] = opcode;
    return true;
}

// Validated offsets end inside the string data, so the pointer is a terminated string; an index
// outside 1..StringCount gives null.
const char* CVeskoClass::stringAt(int n) const
{
    if (n < 1 || n > StringCount)
        return nullptr;
    return stringData.data() + StringEntries[static_cast<size_t>(n)];
}

// An out-of-range ref gives the empty string, and so does a bad name index, after
// checkStringIndex's report.
const char* CVeskoClass::refName(int i)
{
    if (i < 0 || i > RefCount)
        return "";
    const char* text = stringAt(checkStringIndex(refs[i].nameI));
    return text ? text : "";
}

// The check functions report a bad index and return it unchanged, so they can wrap an index inside
// an expression. The caller must still handle the bad case itself.
int CVeskoClass::checkClassRef(int i)
{
    if (i < 0 || i > RefCount)
        scriptError("Class ref %d out of range (%d..%d)\n", i, 0, RefCount);
    else if (refs[i].type != REF_CLASS)
        scriptError("Class ref %d does not contains a valid Class\n", i);
    return i;
}

int CVeskoClass::checkStringIndex(int n)
{
    if (n < 1 || n > StringCount)
        scriptError("String index %d out of range (%d..%d)\n", n, 1, StringCount);
    return n;
}

int CVeskoClass::checkMemberRef(int i)
{
    if (i < 0 || i > RefCount)
        scriptError("Member ref %d out of range (%d..%d)\n", i, 0, RefCount);
    else if (refs[i].type != REF_MEMBER)
        scriptError("Member ref %d does not contains a valid Member\n", i);
    return i;
}

int CVeskoClass::checkStaticRef(int i)
{
    if (i < 0 || i > RefCount)
        scriptError("Variable ref %d out of range (%d..%d)\n", i, 0, RefCount);
    else if (refs[i].type != REF_STATICVAR)
        scriptError("Variable ref @%d does not contains a valid Variable\n", i);
    return i;
}

int CVeskoClass::checkStaticIndex(int s)
{
    if (s < 0 || s > StaticCount)
        scriptError("Static index %d out of range (%d..%d)\n", s, 0, StaticCount);
    return s;
}

// Resolves class ref c to a class handle, loading the class where needed, and caches the handle in
// resolved. A 0 result is cached as 0 too, so a failed lookup is tried again on the next call.
int CVeskoClass::resolveClassRefFirst(int c, int reportMissing)
{
    if (c < 0 || c > RefCount || refs[c].type != REF_CLASS) {
        checkClassRef(c);
        return 0;
    }
    RefEntry& ref = refs[c];
    if (ref.resolved != 0)
        return ref.resolved;
    const char* className = stringAt(checkStringIndex(ref.nameI));
    if (!className)
        return 0;
    ref.resolved = findOrLoadClass(className, reportMissing);
    return ref.resolved;
}

// Follows a static-variable ref from class to class until it reaches one held by its own class
// (class ref 1), and gives that slot with its class in owner. Any failure on the way gives null
// after a report. The low 16 bits of reference are the ref index.
CVeskoValue* CVeskoClass::resolveStatic(int reference, CVeskoClass** owner)
{
    CVeskoClass* k = this;
    int i = reference & 0xFFFF;
    // A chain longer than the class table has visited some class twice.
    for (size_t step = 0; step <= vmClassTable.size(); ++step) {
        if (i > k->RefCount || k->refs[i].type != REF_STATICVAR) {
            k->checkStaticRef(i);
            return nullptr;
        }
        const RefEntry& entry = k->refs[i];
        if (entry.classI == 1) {
            int s = entry.dataI;
            if (s < 0 || s > k->StaticCount) {
                k->checkStaticIndex(s);
                return nullptr;
            }
            if (owner)
                *owner = k;
            return &k->StaticVars[static_cast<size_t>(s)];
        }
        CVeskoClass* t = classOfHandle(k->resolveClassRef(entry.classI, 1));
        if (!t)
            return nullptr;
        // fixupR, when set, is the index of the matching ref in the target class; otherwise the
        // target is searched by name. The index found is not stored back.
        int j = entry.fixupR;
        const char* name = k->stringAt(entry.nameI);
        if (j == 0) {
            k->checkStringIndex(entry.nameI);
            if (!name)
                return nullptr;
            j = t->findStaticRef(name);
            if (j == 0) {
                scriptError("Static variable \"%s\" not found", name);
                return nullptr;
            }
        }
        if (j < 0 || j > t->RefCount || t->refs[static_cast<size_t>(j)].type != REF_STATICVAR) {
            t->checkStaticRef(j);
            return nullptr;
        }
        // A target ref that names yet another class is reported, and the walk goes on from it.
        if (t->refs[j].classI != 1)
            scriptError("Indirect static reference \"%s\" failed", name ? name : "");
        k = t;
        i = j;
    }
    scriptError("Indirect static reference \"%s\" failed", refName(reference & 0xFFFF));
    return nullptr;
}

// True when classHandle is this class or one of its ancestors, following ParentHandle links up to
// a class whose parent is 0.
bool CVeskoClass::isFrom(int classHandle)
{
    int handle = ClassHandle;
    // Bounded by the table size: no chain of parents can be longer without repeating a class.
    for (size_t step = 0; step <= vmClassTable.size() && handle != 0; ++step) {
        if (handle == classHandle)
            return true;
        CVeskoClass* cls = classOfHandle(handle);
        if (!cls)
            return false;
        handle = cls->ParentHandle;
    }
    return false;
}

// Runs once per class. linked stays set even when the parent could not be attached, and
// ParentHandle is then 0.
void CVeskoClass::link()
{
    if (linked)
        return;
    ParentHandle = 0;
    refs[1].resolved = ClassHandle;
    for (int i = 1; i <= CodeCount; ++i) {
        CodeEntry& entry = CodeEntries[static_cast<size_t>(i)];
        if (entry.typesOffset == -1)
            continue;
        // Entries point into localData and code from now on, so neither vector may be reallocated
        // after linking.
        entry.types = reinterpret_cast<const int32_t*>(localData.data() + (entry.typesOffset & ~3));
        entry.codeBase = code.data();
        entry.classHandle = ClassHandle;
    }
    if (!Frameworks.empty()) {
        // The first framework is the parent. Loading it may link this class along the way, after
        // which nothing is left to do here.
        int parentRef = checkClassRef(Frameworks[0]);
        const char* parentName = stringAt(checkStringIndex(refs[static_cast<size_t>(parentRef)].nameI));
        int parent = parentName ? findOrLoadClass(parentName, 1) : 0;
        if (linked)
            return;
        if (!isValidClassHandle(parent)) {
            scriptError("Class handle %d out of range (%d..%d)", parent, CLASS_HANDLE_BASE + 1,
                CLASS_HANDLE_BASE + static_cast<int>(vmClassTable.size()) - 1);
        } else if (classOfHandle(parent)->isFrom(ClassHandle)) {
            scriptError(
                "Class %s cannot have %s as parent: it would become its own ancestor", name.c_str(), parentName);
        } else {
            ParentHandle = parent;
            CVeskoClass* parentClass = classOfHandle(parent);
            // Each own method ref whose entry has no body takes the parent's entry of the same
            // name: types, code, offset, class and index. The call then runs the parent's code in
            // the parent's class. A parent entry without codeBase is reported and leaves the entry
            // as it was.
            for (int i = 1; i <= RefCount; ++i) {
                const RefEntry& ref = refs[static_cast<size_t>(i)];
                if (ref.type != REF_METHOD || ref.classI != 1 || ref.dataI < 1)
                    continue;
                CodeEntry& entry = CodeEntries[static_cast<size_t>(ref.dataI)];
                if (entry.typesOffset != -1)
                    continue;
                const char* methodName = refName(i);
                int found = parentClass->findMethodRef(methodName);
                int parentEntry = found ? parentClass->refs[static_cast<size_t>(found)].dataI : 0;
                if (parentEntry < 1 || !parentClass->CodeEntries[static_cast<size_t>(parentEntry)].codeBase) {
                    scriptError("Virtual function %s not found in class %d", methodName, ParentHandle);
                    continue;
                }
                const CodeEntry& inherited = parentClass->CodeEntries[static_cast<size_t>(parentEntry)];
                entry.types = inherited.types;
                entry.codeBase = inherited.codeBase;
                entry.codeOffset = inherited.codeOffset;
                entry.classHandle = inherited.classHandle;
                entry.index = inherited.index;
            }
        }
    }
    linked = true;
}

// Decides whether call ref r can go straight to a method body, giving the entry, the class whose
// code holds it and the receiver. An empty DirectCall sends the call down the general path. A
// passing check is also recorded in directTargets, allocated on first use with one place per ref.
CVeskoClass::DirectCall CVeskoClass::checkDirectCall(int r, int objectHandle, int staticCall)
{
    if (r < 1 || r > RefCount)
        return {};
    const RefEntry& ref = refs[static_cast<size_t>(r)];
    // A static call needs a static method, an object call an object method; scripts are started.
    const int32_t wanted = staticCall == 1 ? REF_STATIC : 0;
    // staticCall must be 0 or 1. A static call wants REF_STATIC without REF_SCRIPT, and an object
    // call wants neither flag.
    if (ref.type != REF_METHOD || (ref.flags & (REF_STATIC | REF_SCRIPT)) != wanted || (staticCall & ~1) != 0)
        return {};
    if (ref.dataI < 1 || ref.dataI > CodeCount)
        return {};
    CVeskoObject* receiver = nullptr;
    if (objectHandle != 0) {
        receiver = objectOfHandle(static_cast<uint32_t>(objectHandle));
        // The receiver must be an object of exactly this class; an object of a subclass is
        // refused.
        if (!receiver || receiver->classHandle != static_cast<uint32_t>(ClassHandle))
            return {};
    } else if (ref.classI != 1 || !linked) {
        // Class ref 1 names the class itself once it is linked.
        const int c = ref.classI;
        // Without a receiver, a class ref other than a linked class's ref 1 passes only when it
        // has already resolved to this class.
        if (c < 1 || c > RefCount || refs[static_cast<size_t>(c)].type != REF_CLASS
            || refs[static_cast<size_t>(c)].resolved != ClassHandle)
            return {};
    }
    const CodeEntry& entry = CodeEntries[static_cast<size_t>(ref.dataI)];
    if (entry.classHandle == -1 || !entry.types || !entry.codeBase)
        return {};
    const int32_t declaredLocals = entry.types[0];
    const int32_t args = entry.types[1];
    // Only methods whose locals stay below INLINE_LOCALS - 1 are called directly.
    if (declaredLocals < 0 || declaredLocals >= INLINE_LOCALS - 1 || args < 0 || args > declaredLocals)
        return {};
    // An inherited body runs over the code of the class that holds it.
    CVeskoClass* body = this;
    if (entry.classHandle != ClassHandle) {
        if (!isValidClassHandle(entry.classHandle))
            return {};
        body = classOfHandle(entry.classHandle);
    }
    // The entry's code pointer must be the current code of the class holding it, as link set it.
    if (!body || entry.codeBase != body->code.data())
        return {};
    if (!directTargets)
        directTargets = std::make_unique<DirectTarget[]>(static_cast<size_t>(RefCount) + 1);
    DirectTarget& known = directTargets[static_cast<size_t>(r)];
    // withoutReceiver is set by any call without a receiver, and a call with one keeps it only
    // when the record held the same staticCall. Example: a receiverless call with staticCall 1
    // sets it, a call with a receiver and staticCall 1 keeps it, and one with staticCall 0 clears
    // it.
    known.withoutReceiver = (known.staticCall == staticCall && known.withoutReceiver) || objectHandle == 0;
    known.entry = &entry;
    known.body = body;
    known.staticCall = staticCall;
    return DirectCall { &entry, body, receiver };
}

// Calls or starts method ref r, on an object or statically. The target class is the receiver's
// class or the class the ref names; mode 0 is a plain call and 1..3 start scripts, as in
// runMethod.
int CVeskoClass::invoke(int r, int objectHandle, int mode, int staticCall, int parentCall)
{
    if (r < 0 || r > RefCount) {
        scriptError("Method ref %d out of range (%d..%d)\n", r, 0, RefCount);
        return 0;
    }
    if (refs[static_cast<size_t>(r)].type != REF_METHOD) {
        scriptError("Method ref %d does not contains a valid Method\n", r);
        return 0;
    }
    RefEntry& ref = refs[static_cast<size_t>(r)];
    int target = 0;
    if (objectHandle != 0) {
        CVeskoObject* object = objectOfHandle(static_cast<uint32_t>(objectHandle));
        if (!object) [[unlikely]] {
            checkObjectHandle(static_cast<uint32_t>(objectHandle)); // the report
            return 0;
        }
        target = static_cast<int>(object->classHandle);
    } else {
        target = resolveClassRef(ref.classI, 1);
    }
    // A method of this class called on this class runs at once, with no lookup by name.
    if (ref.dataI != 0 && parentCall == 0 && target == ClassHandle)
        return runMethod(r, target, objectHandle, mode, staticCall);

    // A parent call goes to the parent of the class whose method is running, not to the parent of
    // the receiver's class.
    if (objectHandle != 0 && parentCall == 1) {
        if (!vmCurrentMethod) {
            scriptError("Accessing parent with no current method");
            return 0;
        }
        CVeskoClass* running = classOfHandle(vmCurrentMethod->classHandle);
        if (!running)
            return 0;
        target = running->ParentHandle;
        if (target == 0) {
            scriptError("Class %s does not have a parent", running->name.c_str());
            return 0;
        }
    } else if (objectHandle == 0) {
        // A static call caches the class handle in the class ref's dataI, where 0 means not looked
        // up yet.
        RefEntry& classRef = refs[static_cast<size_t>(ref.classI)];
        if (classRef.dataI == 0) {
            const char* className = stringAt(checkStringIndex(classRef.nameI));
            classRef.dataI = className ? findOrLoadClass(className, 1) : 0;
        }
        target = classRef.dataI;
    }
    CVeskoClass* t = classOfHandle(target);
    if (!t)
        return 0;
    const char* methodName = refName(r);
    int m = ref.fixupR;
    // A cached index from another class is used only where it names a Method ref of the target.
    if (m < 1 || m > t->RefCount || t->refs[static_cast<size_t>(m)].type != REF_METHOD)
        m = t->findMethodRef(methodName);
    if (m == 0) {
        // A missing constructor or destructor is no error: the call does nothing.
        if (strcasecmp(methodName, CONSTRUCTOR) == 0 || strcasecmp(methodName, DESTRUCTOR) == 0)
            return 0;
        scriptError("Can't find method %s in class %s (%d)", methodName, t->name.c_str(), target);
        return 0;
    }
    // The index is cached in fixupR for the next call. It is checked again on each use, because
    // the target may be another class then.
    ref.fixupR = m;
    // Plain non-parent calls record their target per ref in remoteTargets, allocated on first use.
    // When callOwnMethod takes the call it is done; otherwise runMethod runs it.
    if (mode == 0 && parentCall == 0) {
        if (!remoteTargets)
            remoteTargets = std::make_unique<RemoteTarget[]>(static_cast<size_t>(RefCount) + 1);
        remoteTargets[static_cast<size_t>(r)] = RemoteTarget { target, m, staticCall };
    }
    if (mode == 0 && t->callOwnMethod(m, objectHandle, staticCall))
        return 0;
    return t->runMethod(m, target, objectHandle, mode, staticCall);
}

// Starts or calls method ref m of this class. Modes 1..3 start the script as a thread and give its
// number, and mode 3 also makes the current frame wait for it. Every other mode calls the method
// through the running frame and gives 0.
int CVeskoClass::runMethod(int m, int classHandle, int objectHandle, int mode, int staticCall)
{
    if (m < 1 || m > RefCount) {
        scriptError("Method ref %d out of range (%d..%d)\n", m, 0, RefCount);
        return 0;
    }
    const RefEntry& ref = refs[static_cast<size_t>(m)];
    int codeIndex = ref.dataI;
    if (codeIndex == 0) {
        scriptError(
            "Calling invalid method %d on object %d for class %d (%d)", m, objectHandle, classHandle, ClassHandle);
        return 0;
    }
    // A staticCall other than 0 or 1 passes both checks of kind.
    bool isStatic = ref.flags & REF_STATIC;
    bool isScript = ref.flags & REF_SCRIPT;
    // A start or call of the other kind (static or object) than the method's is reported, with the
    // script flag's error after it when that flag is wrong too, and runs nothing of the method.
    const bool objectOfStatic = isStatic && staticCall == 0;
    const bool staticOfObject = !isStatic && staticCall == 1;
    if (mode >= 1 && mode <= 3) {
        if (objectOfStatic)
            scriptError("Object start of static script @%d", m);
        if (staticOfObject)
            scriptError("Static start of object script @%d", m);
        if (!isScript) {
            scriptError("Script @%d called as a method\n", m);
            return 0;
        }
        if (objectOfStatic || staticOfObject)
            return 0;
        int thread = CVeskoScheduler::startThread(classHandle, objectHandle, codeIndex);
        // The current frame is marked as yielded and made to wait for the new thread; a thread of
        // 0 (none started) is not waited for.
        if (thread != 0 && mode == 3 && vmCurrentMethod) {
            vmCurrentMethod->result = FRAME_YIELDED;
            CVeskoScheduler::waitFor(vmCurrentMethod, thread);
        }
        return thread;
    }
    if (objectOfStatic)
        scriptError("Object call of static method @%d", m);
    if (staticOfObject)
        scriptError("Static call of object script @%d", m);
    if (isScript) {
        scriptError("Method @%d called as a script\n", m);
        return 0;
    }
    if (objectOfStatic || staticOfObject)
        return 0;
    if (!vmCurrentMethod) {
        scriptError("Trying to call method @%d with no current method running", m);
        return 0;
    }
    if (vmDebugger && (vmDebugger->state & DEBUG_OPCODE_TRACE))
        vmPrintf("Calling %s\n", refName(m));
    // The call goes through the running method's callMethod with this class, the receiver and the
    // code entry index.
    vmCurrentMethod->callMethod(this, objectHandle, codeIndex);
    return 0;
}
