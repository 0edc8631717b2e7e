// Method frames: building a frame binds the arguments on the value stack to the declared locals;
// a synchronous call builds, runs and destroys the callee's frame inside the calling instruction.
#include "vm/VeskoMethod.h"

#include "foundation/Memory.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoStack.h"

CVeskoMethod* vmCurrentMethod = nullptr;
const uint8_t* vmPc = nullptr;
int vmCallDepth = 0;

namespace {

bool bindableType(uint32_t type) {
    uint32_t base = veskoBaseType(type);
    return (base >= VESKO_INT1 && base <= VESKO_STRUCT) || base == VESKO_ANY;
}

bool isIntegerType(uint32_t type) { return type >= VESKO_INT1 && type <= VESKO_INT32; }

} // namespace

uint32_t bindArgument(uint32_t declared, uint32_t type, uint32_t payload) {
    if (!bindableType(declared) || !bindableType(type)) scriptError("Illegal variable type");
    if (declared == type || payload == 0) return payload;
    uint32_t d = veskoBaseType(declared), p = veskoBaseType(type);
    if (d == VESKO_ANY || p == VESKO_ANY) return payload;
    if (type == VESKO_OBJECT && isIntegerType(declared)) return payload;
    if (isIntegerType(type) && (declared == VESKO_OBJECT || isIntegerType(declared))) return payload;
    if (d == VESKO_STRUCT || p == VESKO_STRUCT) return payload;
    scriptError("Can't convert from %s to %s", veskoTypeName(type), veskoTypeName(declared));
    return 0;
}

CVeskoMethod::CVeskoMethod(int classHandleArg, int objectHandleArg, int codeIndexArg) {
    locals = inlineLocals;
    CVeskoClass* target = classOfHandle(classHandleArg);
    if (!target) return;
    if (codeIndexArg < 1 || codeIndexArg > target->CodeCount) {
        scriptError("Code index %d out of range (%d..%d)", codeIndexArg, 0, target->CodeCount);
        return;
    }
    const CodeEntry& entry = target->CodeEntries[static_cast<size_t>(codeIndexArg)];
    if (entry.classHandle == -1 || !entry.types || !entry.codeBase) {
        scriptError("Code entry %d in class %d not fixed up correctly", codeIndexArg, classHandleArg);
        return;
    }
    int32_t declaredLocals = entry.types[0];
    int32_t args = entry.types[1];
    if (declaredLocals < 0 || declaredLocals > MAX_LOCAL_COUNT || args < 0 || args > declaredLocals) {
        scriptError("localCount (%d) out of range (%d..%d)", declaredLocals, 0, MAX_LOCAL_COUNT);
        return;
    }
    localCount = declaredLocals + 1;
    if (localCount >= INLINE_LOCALS) {
        locals = static_cast<CVeskoValue*>(vmAllocZeroed(localCount * static_cast<int>(sizeof(CVeskoValue)), "local variables"));
        if (!locals) {
            locals = inlineLocals;
            localCount = 0;
            return;
        }
    }
    // Each local is written whole, once (see storeVeskoValue): the method's first instructions read
    // them back at once.
    storeVeskoValue(&locals[0], VESKO_OBJECT, static_cast<uint32_t>(objectHandleArg));
    for (int32_t i = args + 1; i <= declaredLocals; ++i) storeVeskoValue(&locals[i], static_cast<uint32_t>(entry.types[i + 1]), 0);
    for (int32_t i = args; i >= 1; --i) {
        CVeskoValue value = vmDefaultStack.pop();
        const uint32_t declared = static_cast<uint32_t>(entry.types[i + 1]);
        // The common case, a value of the declared type, binds as it is.
        const uint32_t payload = declared == value.type && bindableType(declared)
            ? value.payload
            : bindArgument(declared, value.type, value.payload);
        storeVeskoValue(&locals[i], declared, payload);
    }
    classHandle = entry.classHandle;
    objectHandle = objectHandleArg;
    codeIndex = entry.index;
    codeBase = entry.codeBase;
    pcOffset = entry.codeOffset;
    m_valid = true;
}

CVeskoMethod::~CVeskoMethod() {
    // A child frame is a synchronous call's, on the native stack of callMethod: not ours to free.
    if (locals != inlineLocals) vmFree(locals);
}

const char* CVeskoMethod::methodName() {
    CVeskoClass* frameClass = classOfHandle(classHandle);
    if (!frameClass) return "(unknown)";
    for (int i = 1; i <= frameClass->RefCount; ++i) {
        const RefEntry& ref = frameClass->refs[static_cast<size_t>(i)];
        if (ref.type != REF_METHOD || ref.dataI != codeIndex) continue;
        if (frameClass->resolveClassRef(ref.classI, 0) == classHandle) return frameClass->refName(i);
    }
    return "(unknown)";
}
