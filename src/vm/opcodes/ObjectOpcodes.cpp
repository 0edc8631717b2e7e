// Objects and classes: new, new_expr, delete and the class queries.
#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VmInterface.h"
#include "vm/opcodes/OpcodeTable.h"
#include "vm/opcodes/ScriptText.h"

namespace {

// Pushed by class_name when its value lies in the object-handle range but the object checks fail.
constexpr const char* UNKNOWN_CLASS_NAME = "(unknown)";

// The object of a handle after the object-handle checks (reported); null when they fail.
CVeskoObject* checkedObject(uint32_t handle)
{
    return objectOfHandle(checkObjectHandle(handle));
}

void reportClassHandle(uint32_t handle)
{
    int entries = static_cast<int>(vmClassTable.size());
    // The reported range runs from CLASS_HANDLE_BASE + 1 to CLASS_HANDLE_BASE - 1 + entries; a
    // table of 5 entries gives BASE+1..BASE+4.
    scriptError("Class handle %d out of range (%d..%d)", static_cast<int32_t>(handle), CLASS_HANDLE_BASE + 1,
        CLASS_HANDLE_BASE - 1 + entries);
}

}

void op_new()
{
    int ref = takeOperandInt();
    // A class handle of 0 means the ref did not resolve, and 0 is pushed as the object without
    // creating one; no constructor runs here, unlike new_expr.
    int classHandle = vmCurrentMethod->cls->resolveClassRef(ref, 1);
    uint32_t object = classHandle != 0 ? newObject(static_cast<uint32_t>(classHandle)) : 0;
    vmPushValue(VESKO_OBJECT, object);
}

void op_new_expr()
{
    // Popped raw, so the payload is taken as a class handle whatever the value's type.
    uint32_t classHandle = vmPopRaw().payload;
    if (!isValidClassHandle(static_cast<int>(classHandle))) {
        reportClassHandle(classHandle);
        // The null object is still pushed after the report, so the ( class -- obj ) stack effect
        // holds on both paths.
        vmPushValue(VESKO_OBJECT, 0);
        return;
    }
    uint32_t object = newObject(classHandle);
    CVeskoClass* cls = classOfHandle(static_cast<int>(classHandle));
    // The constructor is looked up only when an object was made and its class was found; 0 means
    // there is none to run.
    int constructor = object != 0 && cls ? cls->findMethodRef(CONSTRUCTOR) : 0;
    if (constructor != 0)
        cls->invoke(constructor, static_cast<int>(object), 0, 0, 0);
    // The object is pushed after its constructor has run.
    vmPushValue(VESKO_OBJECT, object);
}

void op_delete()
{
    deleteObject(vmPopValue(VESKO_OBJECT), 1);
}

void op_class_handle()
{
    int ref = takeOperandInt();
    vmPushInt(vmCurrentMethod->cls->resolveClassRef(ref, 0));
}

void op_classname_handle()
{
    const char* name = scriptText(vmPopValue(VESKO_STRING), nullptr);
    // A null text pushes 0 without any lookup.
    vmPushInt(name ? findOrLoadClass(name, 0) : 0);
}

void op_class_name()
{
    uint32_t handle = vmPopRaw().payload;
    // A value in the object-handle range is first turned into its object's class handle; any other
    // value goes to classNameOfHandle as a class handle.
    if (handle >= static_cast<uint32_t>(OBJECT_HANDLE_FIRST) && handle <= static_cast<uint32_t>(OBJECT_HANDLE_LAST)) {
        CVeskoObject* object = checkedObject(handle);
        if (!object) {
            vmPushString(UNKNOWN_CLASS_NAME);
            return;
        }
        handle = object->classHandle;
    }
    vmPushString(classNameOfHandle(static_cast<int>(handle)));
}

void op_class_type()
{
    // A value outside the object range fails the checks, so the report is made and 0 is pushed.
    CVeskoObject* object = checkedObject(vmPopRaw().payload);
    vmPushInt(object ? static_cast<int32_t>(object->classHandle) : 0);
}

void op_is_from()
{
    // The class is on top and the object below it, as in ( obj class -- ok ).
    uint32_t classHandle = vmPopRaw().payload;
    CVeskoObject* object = checkedObject(vmPopRaw().payload);
    CVeskoClass* cls = object ? classOfHandle(static_cast<int>(object->classHandle)) : nullptr;
    // The result is 0 when the object or its class is missing.
    vmPushInt(cls && cls->isFrom(static_cast<int>(classHandle)) ? 1 : 0);
}
