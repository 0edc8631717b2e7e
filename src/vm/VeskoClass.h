// CVeskoClass: one loaded script class with its reference, code, member, static and string
// tables (all 1-based, entry 0 unused), its bytecode and its trace. Bytecode names methods,
// members, statics and classes only through the indexes of RefEntry records; this class checks
// those indexes, resolves them (caching what it found in the entries) and calls or starts methods.
#pragma once

#include "vm/ClassTable.h"
#include "vm/OwnRefIndex.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoValue.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

class CCodeStream;
class CVeskoDebugger;

// RefEntry.type
enum RefType : int32_t { REF_STRING = 1, REF_CLASS = 2, REF_METHOD = 3, REF_MEMBER = 4, REF_STATICVAR = 5 };
// RefEntry.flags
enum RefFlag : int32_t { REF_PRIVATE = 0x1, REF_STATIC = 0x2, REF_FRAMEWORK = 0x4, REF_SCRIPT = 0x8 };

struct RefEntry {
    int32_t type = 0;
    int32_t flags = 0;
    int32_t classI = 0;   // Class ref of the declaring class; 1 = this class
    int32_t nameI = 0;    // string index of the name (a method's full signature)
    int32_t fixupR = 0;   // Method: index of the ref in the class where a call was last resolved
    int32_t resolved = 0; // Class: the class handle once resolved
    int32_t dataI = 0;    // Method: code entry; Member: member index; StaticVar: static index;
                          // Class: second resolved-handle cache used by static calls
};

struct CodeEntry {
    const int32_t* types = nullptr;    // the type list {L, A, type of local 1..L} (set by linking)
    int32_t typesOffset = -1;          // offset of the type list in the local data; -1 = no body here
    const uint8_t* codeBase = nullptr; // code of the class that holds the body (set by linking)
    int32_t codeOffset = 0;            // offset of the first instruction from codeBase
    int32_t classHandle = -1;          // class whose code holds the body; -1 until linked
    int32_t index = 0;                 // this entry's index in that class
};

struct TraceLine {
    int32_t lineNumber = 0;
    int32_t codeOffset = -1; // -1: the line has no code
    std::string text;
};

struct VariableRecord {
    int32_t localIndex = 0;
    std::string name;
    std::string methodName;
};

// Signature roles.
constexpr const char* STATIC_INITIALISER = "_static_()V";
constexpr const char* CONSTRUCTOR = "_new_()V";
constexpr const char* DESTRUCTOR = "_delete_()V";

class CVeskoClass {
public:
    // Class records come from the engine heap, which may refuse them: only the checked form
    // `new (std::nothrow) CVeskoClass` exists, and gives null then (the loader reports it).
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* record) noexcept;
    static void operator delete(void* record, const std::nothrow_t&) noexcept;

    // Reads one class record of the stream: 0 when a class was read, 1 when the stream holds no
    // further class. A record that is malformed is reported and flagged (see malformed()).
    static int readFromStream(CCodeStream* stream, CVeskoClass* cls);
    // Fixes the class up: parent, inherited method bodies. Once.
    void link();

    // Index checks; each reports and returns its argument.
    int checkClassRef(int i);
    int checkStringIndex(int n);
    int checkMemberRef(int i);
    int checkStaticRef(int i);
    int checkStaticIndex(int s);
    // The class handle of Class ref c, found or loaded on first use and cached; 0 on failure.
    int resolveClassRef(int c, int reportMissing)
    {
        if (c >= 0 && c <= RefCount) {
            const RefEntry& ref = refs[static_cast<size_t>(c)];
            if (ref.type == REF_CLASS && ref.resolved != 0)
                return ref.resolved;
        }
        return resolveClassRefFirst(c, reportMissing);
    }
    // The static variable a static ref operand names (low 16 bits), following other classes;
    // null when it cannot be resolved. The class whose statics hold it goes to owner when given.
    CVeskoValue* resolveStatic(int reference, CVeskoClass** owner = nullptr);

    // The first own ref (classI 1) of the class, in index order, that is a Method (Member,
    // StaticVar) ref named name, compared byte for byte; 0 when there is none. One index lookup,
    // whatever the size of the class. The names of a loaded class's refs are all valid strings (the
    // loader refuses a class with any other), so no lookup has a string index to report.
    int findMethodRef(const char* name) const { return m_ownRefs.find(*this, REF_METHOD, name); }
    int findMemberRef(const char* name) const { return m_ownRefs.find(*this, REF_MEMBER, name); }
    int findStaticRef(const char* name) const { return m_ownRefs.find(*this, REF_STATICVAR, name); }
    // The first own Method ref named name whose code index (dataI) is not 0, as findMethodRef
    // finds it when that ref has code; 0 when there is none.
    int findMethodWithCode(const char* name) const { return m_ownRefs.findMethodWithCode(*this, name); }
    bool isFrom(int classHandle);

    // Call modes: 0 synchronous call, 1 and 2 start a thread, 3 start and wait.
    int invoke(int ref, int objectHandle, int mode, int staticCall, int parentCall);
    // Calls or starts (by mode, as invoke) this class's Method ref ref on objectHandle, as a static
    // call when staticCall is 1. A call or start of the other kind than the method's (static or
    // object), a start of a method not flagged script and a call of one flagged so are each
    // reported, and then nothing of the method runs. The new thread's handle for a start (0 when
    // it ended in its first slice), else 0.
    int runMethod(int ref, int classHandle, int objectHandle, int mode, int staticCall);
    // What a call opcode's synchronous call of Method ref ref runs when ref names a method of
    // this class itself and every check of the call passes without a report: the code entry, the
    // class holding its body, the receiver (null for a static call). A null entry otherwise.
    struct DirectCall {
        const CodeEntry* entry = nullptr;
        CVeskoClass* body = nullptr;
        CVeskoObject* receiver = nullptr;
    };
    inline DirectCall directCallOf(int ref, int objectHandle, int staticCall);
    // What directCallOf found for a Method ref the first time its checks passed. Those checks,
    // all but the receiver's, read only what loading and linking set once, so what passed once
    // passes for every later call of the ref.
    struct DirectTarget {
        const CodeEntry* entry = nullptr;
        CVeskoClass* body = nullptr;
        int32_t staticCall = -1;      // the kind of call they passed for; -1 before any did
        bool withoutReceiver = false; // they passed for a call without an object handle too
    };
    // What invoke last found for a synchronous call of Method ref ref that named a method of
    // another class (or one this class inherits): the target class and its Method ref. A later
    // call of the ref whose target is that class again, while ref's cached index still names that
    // Method ref, is the target's direct call of it (what invoke would make of it); a null entry
    // otherwise.
    struct RemoteTarget {
        int32_t classHandle = 0; // 0 before invoke found one
        int32_t ref = 0;
        int32_t staticCall = -1;
    };
    inline DirectCall remoteCallOf(int ref, int objectHandle, int staticCall);
    // The synchronous call of the call opcodes: invoke(ref, objectHandle, 0, staticCall, 0), made
    // at once when ref names a method of this class itself that passes every check.
    void call(int ref, int objectHandle, int staticCall)
    {
        if (!callOwnMethod(ref, objectHandle, staticCall))
            invoke(ref, objectHandle, 0, staticCall, 0);
    }

    // Trace: see TraceFile.cpp.
    static int readTrace(CCodeStream* stream, CVeskoClass* cls);
    // The trace-line records; a class without an embedded trace looks for its trace file once.
    const std::vector<TraceLine>& traceLines();
    int traceIndexOfOffset(int codeOffset);
    const char* localVariableName(const char* methodName, int localIndex);

    // Rewrites the instruction at code offset offset into opcode with the one-word operand
    // operand, in the code and in the plain loop's dispatch copy alike, as the native calls are
    // rewritten into their fast forms on first use. The instruction must be one that no run of
    // the fused row list holds, so that its dispatch row is its opcode (the trapped copy keeps a
    // trap in its place, and either copy its checked row, which reads the opcode from the code).
    // False, with nothing changed, when the rewritten instruction would not lie inside the code,
    // or when it would change a proven method's code (MethodProof.h) otherwise than by making one
    // of its instructions another of the same width and flow (neither a jump nor an end).
    bool rewriteInstruction(int32_t offset, uint8_t opcode, uint32_t operand);

    // The text of string n, or null when n is not a valid index (no report).
    const char* stringAt(int n) const;
    // The name text of ref i (its nameI string) after checking the index; "" when bad.
    const char* refName(int i);
    // True when the last readFromStream found a fault; the loader then refuses the file.
    bool malformed() const { return m_malformed; }

    std::string name;
    int32_t ClassHandle = 0;
    int32_t ParentHandle = 0;
    std::vector<int32_t> Frameworks;
    int32_t RefCount = 0;
    std::vector<RefEntry> refs; // [RefCount + 1]
    // [RefCount + 1], made when a call first takes the direct route (see directCallOf).
    std::unique_ptr<DirectTarget[]> directTargets;
    std::unique_ptr<RemoteTarget[]> remoteTargets;
    int32_t MemberCount = 0;
    std::vector<CVeskoValue> MemberVars; // [MemberCount + 1]
    int32_t StaticCount = 0;
    std::vector<CVeskoValue> StaticVars; // [StaticCount + 1]
    std::vector<int32_t> autoload;
    int32_t CodeCount = 0;
    std::vector<CodeEntry> CodeEntries; // [CodeCount + 1]
    std::vector<uint8_t> code;          // code size + 1 bytes, the last one 0
    int32_t codeSize = 0;
    // The bytes the plain loop dispatches on: the code with the opcode byte of each run of
    // instructions it executes as one replaced by that run's row (built on the first plain run;
    // operands are always read from code).
    std::vector<uint16_t> dispatchCode;
    // The loader's proof of the methods' flow (MethodProof.h): one flag per byte of code, set
    // where an instruction of a proven method begins.
    std::vector<bool> provenInstructions;
    // The debugger's watched loop's copy of it with this class's breakpoint lines trapped
    // (BreakpointTraps.h): the debugger and the breakpoint generation it was made for, and whether
    // any line of this class is trapped.
    std::vector<uint16_t> trappedDispatchCode;
    const CVeskoDebugger* trapsDebugger = nullptr;
    uint32_t trapsGeneration = 0;
    bool trapsSet = false;
    std::vector<uint8_t> localData; // local data size + 1 bytes
    int32_t localDataSize = 0;
    int32_t StringCount = 0;
    std::vector<int32_t> StringEntries; // [StringCount + 1]
    std::vector<char> stringData;       // string data size + 1 bytes
    int32_t stringDataSize = 0;
    bool linked = false;
    std::string sourceFileName = "unknown";
    std::vector<TraceLine> traceRecords;
    std::vector<VariableRecord> variableRecords;

private:
    // resolveClassRef for a ref not resolved yet, or a bad one (reported).
    int resolveClassRefFirst(int c, int reportMissing);
    bool validate(const char* streamName);
    bool verifyCode(const char* streamName);
    // The call when Method ref ref names a body of this class reached without a report (see
    // call); false, with nothing done, otherwise.
    inline bool callOwnMethod(int ref, int objectHandle, int staticCall);
    // directCallOf for a ref whose checks have not passed yet for this kind of call: all of them,
    // keeping what passed in directTargets.
    DirectCall checkDirectCall(int ref, int objectHandle, int staticCall);

    bool m_malformed = false;
    bool m_traceLookedUp = false;
    // The own Method, Member and StaticVar refs by name, built once the class is read and checked.
    OwnRefIndex m_ownRefs;
};

inline CVeskoClass::DirectCall CVeskoClass::directCallOf(int r, int objectHandle, int staticCall)
{
    if (static_cast<uint32_t>(r) - 1 < static_cast<uint32_t>(RefCount) && directTargets) {
        const DirectTarget& known = directTargets[static_cast<size_t>(r)];
        if (known.staticCall == staticCall) {
            if (objectHandle == 0) {
                if (known.withoutReceiver)
                    return DirectCall { known.entry, known.body, nullptr };
            } else if (known.entry) {
                CVeskoObject* receiver = objectOfHandle(static_cast<uint32_t>(objectHandle));
                if (!receiver || receiver->classHandle != static_cast<uint32_t>(ClassHandle))
                    return DirectCall {};
                return DirectCall { known.entry, known.body, receiver };
            }
        }
    }
    return checkDirectCall(r, objectHandle, staticCall);
}

inline CVeskoClass::DirectCall CVeskoClass::remoteCallOf(int r, int objectHandle, int staticCall)
{
    if (static_cast<uint32_t>(r) - 1 >= static_cast<uint32_t>(RefCount) || !remoteTargets)
        return {};
    const RemoteTarget& known = remoteTargets[static_cast<size_t>(r)];
    const RefEntry& ref = refs[static_cast<size_t>(r)];
    if (known.classHandle == 0 || known.staticCall != staticCall || ref.fixupR != known.ref)
        return {};
    int32_t target = 0;
    if (objectHandle != 0) {
        const CVeskoObject* receiver = objectOfHandle(static_cast<uint32_t>(objectHandle));
        target = receiver ? static_cast<int32_t>(receiver->classHandle) : 0;
    } else {
        // invoke read this class ref when it found the target, so it lies in the table.
        target = refs[static_cast<size_t>(ref.classI)].dataI;
    }
    if (target != known.classHandle)
        return {};
    // Classes are never unloaded: the handle still names the class invoke found.
    return vmClassTable[static_cast<size_t>(target - CLASS_HANDLE_BASE)].cls->directCallOf(known.ref, objectHandle,
        staticCall);
}

inline bool CVeskoClass::callOwnMethod(int r, int objectHandle, int staticCall)
{
    const DirectCall call = directCallOf(r, objectHandle, staticCall);
    return call.entry && vmCurrentMethod
        && vmCurrentMethod->callChecked(*call.entry, call.body, call.receiver, objectHandle);
}
