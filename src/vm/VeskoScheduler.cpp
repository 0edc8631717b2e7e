// Thread starts, stops and waits, recorded until the scheduler runs threads.
#include "vm/VeskoScheduler.h"

#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"

namespace {

constexpr int kFirstThreadHandle = 5000001;
int g_nextThreadHandle = kFirstThreadHandle;

// Starts the first own Method ref called name with a body, from cls up through its ancestors.
int startInChain(CVeskoClass* cls, int objectHandle, const char* name) {
    for (size_t step = 0; cls && step <= vmClassTable.size(); ++step) {
        int ref = cls->findMethodRef(name);
        if (ref != 0 && cls->refs[static_cast<size_t>(ref)].dataI != 0) {
            CVeskoScheduler::startThread(cls->ClassHandle, objectHandle, cls->refs[static_cast<size_t>(ref)].dataI);
            return 1;
        }
        if (cls->ParentHandle == 0) break;
        cls = classOfHandle(cls->ParentHandle);
    }
    return 0;
}

} // namespace

std::vector<ScriptStartRecord>& CVeskoScheduler::records() {
    static std::vector<ScriptStartRecord> list;
    return list;
}

int CVeskoScheduler::startThread(int classHandle, int objectHandle, int codeIndex) {
    CVeskoMethod frame(classHandle, objectHandle, codeIndex);
    if (!frame.valid()) return 0;
    ScriptStartRecord record;
    record.classHandle = classHandle;
    record.objectHandle = objectHandle;
    record.codeIndex = codeIndex;
    record.threadHandle = g_nextThreadHandle++;
    record.locals.assign(frame.locals, frame.locals + frame.localCount);
    records().push_back(record);
    return record.threadHandle;
}

int CVeskoScheduler::startMethodByName(int objectHandle, const char* name) {
    CVeskoObject* object = objectOfHandle(checkObjectHandle(static_cast<uint32_t>(objectHandle)));
    if (!object || !name) return 0;
    return startInChain(classOfHandle(static_cast<int>(object->classHandle)), objectHandle, name);
}

int CVeskoScheduler::startStaticByName(int classHandle, const char* name) {
    if (classHandle == 0 || !name) return 0;
    return startInChain(classOfHandle(classHandle), 0, name);
}

void CVeskoScheduler::stopObjectThreads(int objectHandle, int) {
    ScriptStartRecord record;
    record.kind = ScriptStartRecord::STOP_OBJECT_THREADS;
    record.objectHandle = objectHandle;
    records().push_back(record);
}

void CVeskoScheduler::waitFor(CVeskoMethod* method, int threadHandle) {
    ScriptStartRecord record;
    record.kind = ScriptStartRecord::WAIT;
    record.classHandle = method ? method->classHandle : 0;
    record.threadHandle = threadHandle;
    records().push_back(record);
}

int vmStartMethod(uint32_t objectHandle, const char* signature) {
    return CVeskoScheduler::startMethodByName(static_cast<int>(objectHandle), signature);
}

int vmStartStatic(uint32_t classHandle, const char* signature) {
    return CVeskoScheduler::startStaticByName(static_cast<int>(classHandle), signature);
}
