// PRegistryKey over the file-backed registry store.
#include "foundation/RegistryKey.h"

#include <cstring>

#include "foundation/RegistryStore.h"

namespace {

// The size bounds the text getString can hand back: a value of 4096 bytes or more, which would not
// fit with its terminator, yields the default instead.
constexpr size_t kTextBufferSize = 4096;

char* textBuffer()
{
    // There is one buffer for the whole process, so each getString that returns it overwrites the
    // text an earlier call returned.
    static char buffer[kTextBufferSize];
    return buffer;
}

// The name of a value: the subkey, a backslash and the name form one name inside the open key.
std::string valueName(const char* subkey, const char* name)
{
    // For example, subkey "Win" and name "Size" give "Win\Size"; a null or empty subkey gives the
    // name alone, and a null name counts as empty.
    std::string full = subkey && subkey[0] ? std::string(subkey) + "\\" : std::string();
    return full + (name ? name : "");
}

std::string softwareKey(const char* path)
{
    // Prefixing and normalising here makes openRoot and existsInLocalMachine name the same key for
    // one path; for example "A\\B\" becomes "Software\A\B".
    return normaliseRegistryKey(std::string("Software\\") + (path ? path : ""));
}

}

bool PRegistryKey::openRoot(int root, const char* path)
{
    // Closing first means a failed open leaves no key open, rather than the previous one.
    close();
    std::string key = softwareKey(path);
    if (!openRegistryKey(root, key, true))
        return false;
    // The root and path are set only after the store reports the key, so m_root stays -1 when
    // opening fails.
    m_root = root;
    m_keyPath = key;
    return true;
}

bool PRegistryKey::openLocalMachine(const char* path)
{
    return openRoot(RegistryLocalMachine, path);
}

bool PRegistryKey::openCurrentUser(const char* path)
{
    return openRoot(RegistryCurrentUser, path);
}

void PRegistryKey::close()
{
    m_root = -1;
    m_keyPath.clear();
}

bool PRegistryKey::existsInLocalMachine(const char* path)
{
    return openRegistryKey(RegistryLocalMachine, softwareKey(path), false);
}

bool PRegistryKey::removeIfEmpty()
{
    // With no key open this returns false without touching the store; the store itself refuses
    // while values or keys lie below.
    if (m_root < 0 || !removeEmptyRegistryKey(m_root, m_keyPath))
        return false;
    close();
    return true;
}

const char* PRegistryKey::getString(const char* subkey, const char* name, const char* defaultValue)
{
    RegistryValue value;
    if (m_root < 0 || !readRegistryValue(m_root, m_keyPath, valueName(subkey, name), value))
        return defaultValue;
    char* buffer = textBuffer();
    // A number is not turned into text: the default is copied into the buffer, cut to 4095 bytes,
    // and a null default comes back as null.
    if (value.isNumber) {
        if (!defaultValue)
            return defaultValue;
        strncpy(buffer, defaultValue, kTextBufferSize - 1);
        buffer[kTextBufferSize - 1] = '\0';
        return buffer;
    }
    if (value.text.size() >= kTextBufferSize)
        return defaultValue;
    // The copy includes the terminator (size + 1), which the check above keeps within the buffer.
    memcpy(buffer, value.text.c_str(), value.text.size() + 1);
    return buffer;
}

uint32_t PRegistryKey::getNumber(const char* subkey, const char* name, uint32_t defaultValue)
{
    RegistryValue value;
    // A text value under the name gives the default, just as a missing one does.
    if (m_root < 0 || !readRegistryValue(m_root, m_keyPath, valueName(subkey, name), value) || !value.isNumber)
        return defaultValue;
    return value.number;
}

bool PRegistryKey::setString(const char* subkey, const char* name, const char* value)
{
    // A null value writes nothing; isNumber stays false, so a number stored under that name
    // becomes text.
    if (m_root < 0 || !value)
        return false;
    RegistryValue stored;
    stored.text = value;
    return writeRegistryValue(m_root, m_keyPath, valueName(subkey, name), stored);
}
