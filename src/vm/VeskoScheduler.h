// CVeskoScheduler: the start and stop operations the class loader, objects and calls use. The
// cooperative scheduler that runs threads slice by slice is not built yet: until it is, a start
// builds the thread's bottom frame (binding its arguments), records the request and hands out a
// thread handle, and stops and waits are recorded. Tests read the records.
#pragma once

#include "vm/VeskoValue.h"

#include <string>
#include <vector>

class CVeskoMethod;

struct ScriptStartRecord {
    enum Kind { START, STOP_OBJECT_THREADS, WAIT } kind = START;
    int classHandle = 0;
    int objectHandle = 0;
    int codeIndex = 0;
    int threadHandle = 0;
    std::vector<CVeskoValue> locals; // the bound locals 0..L of a started frame
};

class CVeskoScheduler {
public:
    // Starts code entry codeIndex of classHandle on objectHandle (0: static); the thread handle.
    static int startThread(int classHandle, int objectHandle, int codeIndex);
    // Searches the object's class and its ancestors for an own Method ref of that name with a
    // body and starts it there; 1 when started, 0 when no class has it.
    static int startMethodByName(int objectHandle, const char* name);
    // The same for a static method, from classHandle upwards; 0 for classHandle 0.
    static int startStaticByName(int classHandle, const char* name);
    // Stops every thread running on the object, but the one with id exemptId.
    static void stopObjectThreads(int objectHandle, int exemptId);
    // The thread of method waits until thread threadHandle has gone.
    static void waitFor(CVeskoMethod* method, int threadHandle);

    static std::vector<ScriptStartRecord>& records();
};
