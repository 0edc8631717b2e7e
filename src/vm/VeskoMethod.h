// CVeskoMethod: one activation of a script method: its locals (local 0 is the receiver), its
// place in the bytecode and its thread. Building a frame binds the arguments the caller left on
// the value stack to the declared locals.
#pragma once

#include "vm/VeskoValue.h"

#include <cstdint>

class CVeskoClass;
class CVeskoObject;
class CVeskoThread;
struct CodeEntry;

constexpr int MAX_LOCAL_COUNT = 10000;
constexpr int INLINE_LOCALS = 50;
constexpr int MAX_CALL_DEPTH = 500;

// How a frame's run ended, in its result: FRAME_RUNNING while it runs; FRAME_RETURNED when the
// method is over (it returned or ended, or a fault ended it); FRAME_YIELDED when it gave up the
// rest of its thread's slice and goes on after the yielding instruction at its next run. When its
// thread left the running state instead, the result is the thread's state (a ThreadState).
enum FrameResult : int32_t { FRAME_RUNNING = 0, FRAME_RETURNED = 4, FRAME_YIELDED = 5 };

class CVeskoMethod {
public:
    // Builds the frame of code entry codeIndex of class classHandle and pops its arguments.
    // A frame whose checks failed is reported and not valid (see valid()).
    CVeskoMethod(int classHandle, int objectHandle, int codeIndex);
    // The same for a class already looked up (null: not valid, nothing popped).
    CVeskoMethod(CVeskoClass* target, int objectHandle, int codeIndex);
    // Inline: a frame is made and ended by every call.
    ~CVeskoMethod()
    {
        if (locals != inlineLocals)
            releaseLocals();
    }
    CVeskoMethod(const CVeskoMethod&) = delete;
    CVeskoMethod& operator=(const CVeskoMethod&) = delete;

    // Interprets the frame; returns its result: FRAME_RETURNED, FRAME_YIELDED or the thread's state.
    int run(CVeskoThread* runningThread);
    // A synchronous call from this frame: builds, runs and destroys the frame of code entry
    // codeIndex of target.
    void callMethod(CVeskoClass* target, int objectHandle, int codeIndex);
    // callMethod for a body whose checks all passed: entry is fixed up with fewer than
    // INLINE_LOCALS locals, bodyClass holds its code and object is the live receiver (null for a
    // static call). False, with nothing done, where the VM's state needs the general path: a
    // collection before each call, a debugger, the nesting limit, a child already running or
    // fewer values on the stack than arguments.
    bool callChecked(const CodeEntry& entry, CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandle);
    // Whether the VM's state lets this frame make such a call at once (see callChecked), the
    // value stack holding stackDepth values.
    bool canCallDirectly(const CodeEntry& entry, int64_t stackDepth) const;
    // Its part that depends on the frame and the stack: below the nesting limit, no child running,
    // the arguments on the stack.
    bool hasRoomForDirectCall(const CodeEntry& entry, int64_t stackDepth) const;
    // Builds the frame of such a call in storage (room for a CVeskoMethod), binding its arguments
    // from arguments on (the values on top of the stack, which the caller then pops); for the
    // plain loop, which runs it in place of its caller.
    static CVeskoMethod* buildDirectFrame(void* storage, const CodeEntry& entry, CVeskoThread* runningThread,
        CVeskoClass* bodyClass, CVeskoObject* receiver, int objectHandle, const CVeskoValue* arguments);
    // The name of the method the frame runs, or "(unknown)".
    const char* methodName();
    // Marks what the frame's locals reach (garbage collection); where names the caller.
    void markForGC(const char* where);
    // False when a construction check failed; such a frame must not run.
    bool valid() const { return m_valid; }

    // The profiler's timing of one run of the frame, however it runs (run(), a call made at once or
    // one the plain loop runs in place of its caller): startTimedRun notes the time when the
    // profiler is on; finishTimedRun, when the run is over, hands the milliseconds since then to
    // the profiler when it is on at both ends.
    void startTimedRun();
    void finishTimedRun();
    // Whether the run was started while the profiler was on (what finishTimedRun looks at).
    bool timedRun() const { return m_timed; }

private:
    // Ahead of the locals, so that a run reads no cache line of the frame beyond its header and the
    // locals it uses.
    bool m_valid = false;
    bool m_timed = false;
    unsigned m_startMilliseconds = 0;

public:
    CVeskoThread* thread = nullptr;
    CVeskoObject* object = nullptr;
    CVeskoClass* cls = nullptr;
    int32_t classHandle = 0;
    int32_t objectHandle = 0;
    int32_t codeIndex = 0;
    int32_t result = FRAME_RUNNING; // a FrameResult, or the thread's state
    CVeskoMethod* child = nullptr;
    int32_t pcOffset = 0;
    const uint8_t* codeBase = nullptr;
    int32_t localCount = 0;
    CVeskoValue* locals = nullptr;
    // Slots 0..localCount - 1 are written by the constructor; the rest is never read.
    CVeskoValue inlineLocals[INLINE_LOCALS];

private:
    // The frame of a checked body (see callChecked) whose arguments start at arguments.
    CVeskoMethod(const CodeEntry& entry, CVeskoThread* runningThread, CVeskoClass* bodyClass, CVeskoObject* receiver,
                 int objectHandle, const CVeskoValue* arguments);
    // Sets locals 0..types[0] (room for them is there): the receiver, the declared locals, and
    // the arguments taken off the stack. types is a code entry's type list.
    void bindLocals(const int32_t* types, int objectHandle);
    // The same with the arguments read from arguments on, all there; the stack is left as it is.
    void bindLocals(const int32_t* types, int objectHandle, const CVeskoValue* arguments);
    void bindReceiverAndLocals(const int32_t* types, int objectHandle);
    void bindArgumentLocal(const int32_t* types, int32_t i, const CVeskoValue& value);
    // Arguments last..1 by the binding rule (see bindArgument).
    void bindArgumentLocals(const int32_t* types, int32_t last, const CVeskoValue* arguments);
    // Frees locals allocated beyond the inline ones.
    void releaseLocals();
    // Interprets the frame whose thread, object and class are set, with the interpreter's registers
    // saved around it; returns the result.
    int interpret();

};

// The name of a method (the name of the first Method ref of the class that names that code entry
// of the class itself), or null when the handle names no class or no ref names the method. Never
// reports.
const char* methodNameOf(int classHandle, int codeIndex);

// The binding rule of one argument: the payload a local of declared type declared receives for
// the value {type, payload}; reports "Illegal variable type" and "Can't convert from %s to %s".
uint32_t bindArgument(uint32_t declared, uint32_t type, uint32_t payload);

// The frame being interpreted (null between runs), the next code byte, the synchronous call depth.
extern CVeskoMethod* vmCurrentMethod;
extern const uint8_t* vmPc;
extern int vmCallDepth;
