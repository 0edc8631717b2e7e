// The class table and the loader: a class file's classes are all read and checked before any is
// added, so a malformed file leaves nothing behind; then each is linked, its static initialiser
// started and its autoload list loaded, in file order.
//
// Classes are found by name through an index beside the table: a LinearProbeTable of eight-byte
// slots, the hash of the name with its ASCII letters folded (NameHash.h) and the class's table
// index. Of the classes whose names are equal ignoring case it holds the first added, which is the
// first a walk of the table from index 1 would find; the table only grows, and the index is emptied
// with it.
#include "vm/ClassTable.h"

#include "foundation/LinearProbeTable.h"
#include "foundation/NameHash.h"
#include "vm/CodeStream.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmInterface.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>

std::vector<ClassTableEntry> vmClassTable;

namespace {

constexpr size_t MAX_FILE_NAME = 259;

// Class files whose loading is in progress (lower case): a class whose parent or autoload leads
// back to a file being loaded must not load it again, or the loader would recurse without end.
std::set<std::string>& filesInProgress()
{
    static std::set<std::string> names;
    return names;
}

struct ClassNameSlot {
    uint32_t key = 0;   // the hash of the folded name
    uint32_t index = 0; // in the class table; 0: empty
    bool used() const { return index != 0; }
};

// Lives as long as the table.
LinearProbeTable<ClassNameSlot, 7, 4> classNames;

const ClassNameSlot* classNamed(uint32_t key, const char* name)
{
    return classNames.find(
        key, [&](const ClassNameSlot& slot) { return sameFoldedName(vmClassTable[slot.index].name, name); });
}

// Appends the class to the table and, unless a class of its name (ignoring case) is there already,
// to the index.
void addClass(CVeskoClass* cls)
{
    const char* name = cls->name.c_str();
    const uint32_t index = static_cast<uint32_t>(vmClassTable.size());
    vmClassTable.push_back({ name, cls });
    const uint32_t key = foldedNameHash(name);
    if (!classNamed(key, name))
        classNames.insert(ClassNameSlot { key, index });
}

std::string lowerCase(const char* text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Reads the class file name + ".sob", adding every class of it, and gives the handle of its class
// named as name's last part after a '\\'; 0 when it holds none, when the file cannot be read
// (reported if reportMissing is not 0) and when it is being loaded already (reported).
int loadClassFile(const char* name, int reportMissing)
{
    std::string fileName = std::string(name) + ".sob";
    std::string key = lowerCase(fileName.c_str());
    if (filesInProgress().count(key)) {
        scriptError("Class %s is needed while its class file is being loaded", name);
        return 0;
    }
    std::unique_ptr<CCodeStream> stream = newCodeStream();
    if (!stream || fileName.size() > MAX_FILE_NAME || !stream->open(fileName.c_str())) {
        if (reportMissing)
            scriptError("Class file %s does not exist", name);
        if (stream)
            stream->close();
        return 0;
    }
    const char* slash = std::strrchr(name, '\\');
    std::string wanted = slash ? slash + 1 : name;
    filesInProgress().insert(key);
    int handle = RawLoadClass(std::move(stream), wanted.c_str());
    filesInProgress().erase(key);
    return handle;
}

} // namespace

int classIndexOfHandle(int handle)
{
    if (!isValidClassHandle(handle))
        scriptError("Class handle %d out of range (%d..%d)", handle, CLASS_HANDLE_BASE + 1,
            CLASS_HANDLE_BASE + static_cast<int>(vmClassTable.size()) - 1);
    // Wraps for handles near the bottom of the range instead of overflowing.
    return static_cast<int>(static_cast<uint32_t>(handle) - static_cast<uint32_t>(CLASS_HANDLE_BASE));
}

CVeskoClass* reportBadClassHandle(int handle)
{
    classIndexOfHandle(handle);
    return nullptr;
}

const char* classNameOfHandle(int handle)
{
    if (!isValidClassHandle(handle))
        return "(unknown)";
    return vmClassTable[static_cast<size_t>(handle - CLASS_HANDLE_BASE)].name;
}

int findLoadedClass(const char* name)
{
    if (!name)
        return 0;
    const ClassNameSlot* found = classNamed(foldedNameHash(name), name);
    return found ? CLASS_HANDLE_BASE + static_cast<int>(found->index) : 0;
}

int findOrLoadClass(const char* name, int reportMissing)
{
    if (!name)
        return 0;
    const int loaded = findLoadedClass(name);
    return loaded ? loaded : loadClassFile(name, reportMissing);
}

int RawLoadClass(std::unique_ptr<CCodeStream> stream, const char* wantedName)
{
    if (vmClassTable.empty())
        vmClassTable.push_back({ nullptr, nullptr });
    std::vector<std::unique_ptr<CVeskoClass>> read;
    bool refused = false;
    while (!refused) {
        std::unique_ptr<CVeskoClass> cls(new (std::nothrow) CVeskoClass);
        if (!cls) {
            scriptError("Out of system memory in RawLoadClass(%s)\n", wantedName ? wantedName : "");
            refused = true;
            break;
        }
        if (CVeskoClass::readFromStream(stream.get(), cls.get()) == 1)
            break;
        refused = cls->malformed();
        read.push_back(std::move(cls));
    }
    stream->close();
    stream.reset();
    if (refused)
        return 0;
    if (vmClassTable.size() + read.size() - 1 > static_cast<size_t>(CLASS_HANDLE_LAST - CLASS_HANDLE_BASE)) {
        scriptError("Class handle %d overflow (%d..%d)",
            CLASS_HANDLE_BASE + static_cast<int>(vmClassTable.size() + read.size() - 1), CLASS_HANDLE_BASE,
            CLASS_HANDLE_LAST);
        return 0;
    }
    int result = 0;
    std::vector<CVeskoClass*> added;
    for (std::unique_ptr<CVeskoClass>& cls : read) {
        cls->name = cls->stringAt(cls->refs[1].nameI);
        cls->ClassHandle = CLASS_HANDLE_BASE + static_cast<int>(vmClassTable.size());
        added.push_back(cls.get());
        addClass(cls.release());
        if (wantedName && sameFoldedName(added.back()->name, wantedName))
            result = added.back()->ClassHandle;
    }
    for (CVeskoClass* cls : added) {
        cls->link();
        if (cls->findMethodRef(STATIC_INITIALISER) != 0)
            CVeskoScheduler::startStaticByName(cls->ClassHandle, STATIC_INITIALISER);
        for (int32_t index : cls->autoload) {
            const char* autoloadName = cls->stringAt(cls->checkStringIndex(index));
            if (autoloadName)
                findOrLoadClass(autoloadName, 1);
        }
    }
    if (result == 0)
        scriptError("Class %s not found in class file", wantedName ? wantedName : "");
    return result;
}

void unloadAllClasses()
{
    for (ClassTableEntry& entry : vmClassTable)
        delete entry.cls;
    vmClassTable.clear();
    classNames.clear();
}

// ---- the VM interface for natives ----

uint32_t vmFindClass(const char* name)
{
    return static_cast<uint32_t>(findOrLoadClass(name, 0));
}

uint32_t vmLoadClasses(std::unique_ptr<CCodeStream> stream, const char* name)
{
    return stream ? static_cast<uint32_t>(RawLoadClass(std::move(stream), name)) : 0;
}

CVeskoClass* vmClassPtr(uint32_t classHandle)
{
    return classOfHandle(static_cast<int>(classHandle));
}

bool vmIsClass(uint32_t handle)
{
    return isValidClassHandle(static_cast<int>(handle));
}
