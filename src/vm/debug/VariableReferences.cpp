// CVeskoDebugger::evaluate: a variable reference typed by the developer ("Class:static" or
// "object.member") to the address of the script value it names. Only references that the class
// itself holds are found. A damaged reference is warned about (inspection never ends the session)
// and answers null, like a name that leads nowhere.
#include "vm/debug/VarTokenizer.h"
#include "vm/debug/VeskoDebugger.h"

#include "foundation/Tokenizer.h"
#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"

#include <cstring>
#include <string>

namespace {

constexpr int NOT_FOUND = 0;
constexpr int DAMAGED = -1;

// The text of string n of a class, or null after a warning.
const char* checkedString(CVeskoClass* cls, int n)
{
    const char* text = cls->stringAt(n);
    if (!text)
        scriptWarning("String index %d out of range (%d..%d)\n", n, 1, cls->StringCount);
    return text;
}

// The index of the first ref of the type named name (of the class itself only when ownOnly);
// NOT_FOUND, or DAMAGED after a warning about a ref whose name string is missing.
int findRefNamed(CVeskoClass* cls, int32_t type, const std::string& name, bool ownOnly)
{
    for (int i = 1; i <= cls->RefCount; ++i) {
        const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
        if (ref.type != type || (ownOnly && ref.classI != 1))
            continue;
        const char* text = checkedString(cls, ref.nameI);
        if (!text)
            return DAMAGED;
        if (name == text)
            return i;
    }
    return NOT_FOUND;
}

// Static ref j of a class when it is one; otherwise a warning and false.
bool checkStaticRef(CVeskoClass* cls, int j)
{
    if (j < 0 || j > cls->RefCount) {
        scriptWarning("Variable ref %d out of range (%d..%d)\n", j, 0, cls->RefCount);
        return false;
    }
    if (cls->refs[static_cast<size_t>(j)].type != REF_STATICVAR) {
        scriptWarning("Variable ref @%d does not contains a valid Variable\n", j);
        return false;
    }
    return true;
}

// The static a StaticVar ref of the class itself holds, or null after a warning.
CVeskoValue* ownStatic(CVeskoClass* cls, const RefEntry& ref)
{
    const int s = ref.dataI;
    if (s < 0 || s > cls->StaticCount) {
        scriptWarning("Static index %d out of range (%d..%d)\n", s, 0, cls->StaticCount);
        return nullptr;
    }
    return &cls->StaticVars[static_cast<size_t>(s)];
}

// The class a Class ref names, loaded when needed; null (after a warning for a damaged ref) when
// there is none.
CVeskoClass* referencedClass(CVeskoClass* cls, int c)
{
    if (c < 0 || c > cls->RefCount) {
        scriptWarning("Class ref %d out of range (%d..%d)\n", c, 0, cls->RefCount);
        return nullptr;
    }
    const RefEntry& ref = cls->refs[static_cast<size_t>(c)];
    if (ref.type != REF_CLASS) {
        scriptWarning("Class ref %d does not contains a valid Class\n", c);
        return nullptr;
    }
    if (ref.resolved == 0 && !checkedString(cls, ref.nameI))
        return nullptr;
    const int handle = cls->resolveClassRef(c, 0);
    if (!isValidClassHandle(handle))
        return nullptr;
    return vmClassTable[static_cast<size_t>(handle - CLASS_HANDLE_BASE)].cls;
}

CVeskoValue* staticReference(CVeskoDebugger& debugger, const std::string& className, CVarTokenizer& tokens)
{
    if (className.empty())
        return nullptr;
    int64_t handle = debugger.findClass(className.c_str());
    if (handle < CLASS_HANDLE_BASE)
        handle += CLASS_HANDLE_BASE;
    if (handle > CLASS_HANDLE_LAST || !isValidClassHandle(static_cast<int>(handle)))
        return nullptr;
    CVeskoClass* cls = vmClassTable[static_cast<size_t>(handle - CLASS_HANDLE_BASE)].cls;
    if (!cls)
        return nullptr;
    const std::string name = tokens.nextToken();
    if (findRefNamed(cls, REF_METHOD, name, true) != NOT_FOUND)
        return nullptr;
    const int i = findRefNamed(cls, REF_STATICVAR, name, false);
    if (i <= NOT_FOUND || !checkStaticRef(cls, i))
        return nullptr;
    const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
    if (ref.classI == 1)
        return ownStatic(cls, ref);

    CVeskoClass* target = referencedClass(cls, ref.classI);
    if (!target)
        return nullptr;
    int j = ref.fixupR;
    if (j == 0) {
        j = findRefNamed(target, REF_STATICVAR, name, false);
        if (j == DAMAGED)
            return nullptr;
        if (j == NOT_FOUND) {
            scriptWarning("Static variable \"%s\" not found", name.c_str());
            return nullptr;
        }
    }
    if (!checkStaticRef(target, j))
        return nullptr;
    const RefEntry& targetRef = target->refs[static_cast<size_t>(j)];
    if (targetRef.classI != 1) {
        scriptWarning("Indirect static reference \"%s\" failed", name.c_str());
        return nullptr;
    }
    return ownStatic(target, targetRef);
}

CVeskoValue* memberReference(const std::string& objectText, CVarTokenizer& tokens)
{
    if (!CVarTokenizer::isNumber(objectText))
        return nullptr;
    int64_t handle = CTokenizer::toInt(objectText);
    if (handle < OBJECT_HANDLE_FIRST)
        handle += OBJECT_HANDLE_FIRST;
    CVeskoObject* object = static_cast<CVeskoObject*>(vmObjectTable.get(handle));
    if (!object)
        return nullptr;
    const int classHandle = static_cast<int>(object->classHandle);
    if (!isValidClassHandle(classHandle))
        return nullptr;
    CVeskoClass* cls = vmClassTable[static_cast<size_t>(classHandle - CLASS_HANDLE_BASE)].cls;
    if (!cls)
        return nullptr;
    const int i = findRefNamed(cls, REF_MEMBER, tokens.nextToken(), true);
    if (i <= NOT_FOUND)
        return nullptr;
    const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
    if (ref.flags & REF_STATIC)
        scriptWarning("Member access to static variable @%d", i);
    const int m = ref.dataI;
    if (m < 1 || m > object->memberCount) {
        scriptWarning("Member index %d out of range (%d..%d)\n", m, 1, object->memberCount);
        return nullptr;
    }
    return &object->members[m];
}

}

CVeskoValue* CVeskoDebugger::evaluate(const char* text)
{
    if (!text)
        return nullptr;
    CVarTokenizer tokens(text);
    const std::string first = tokens.nextToken();
    const std::string separator = tokens.nextToken();
    if (separator == ":")
        return staticReference(*this, first, tokens);
    if (separator == ".")
        return memberReference(first, tokens);
    return nullptr;
}
