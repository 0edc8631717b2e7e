// PRegistryKey: one open key of the settings registry below "Software\" of the current user or
// of the local machine, with text and number values. The registry is a store of our own: one
// file per root under $XDG_CONFIG_HOME/gorvax/, written atomically.
#pragma once

#include <cstdint>
#include <string>

class PRegistryKey {
public:
    PRegistryKey() = default;
    ~PRegistryKey() { close(); }
    PRegistryKey(const PRegistryKey&) = delete;
    PRegistryKey& operator=(const PRegistryKey&) = delete;

    // Open the key, creating it when missing.
    bool openLocalMachine(const char* path);
    bool openCurrentUser(const char* path);
    void close();
    // Whether the key exists, without creating it.
    static bool existsInLocalMachine(const char* path);
    // Removes the open key when it holds no values and has no keys below it, and closes it; false
    // (the key stays open) when it is kept.
    bool removeIfEmpty();

    // The value's text in a process-wide buffer of 4096 bytes, or defaultValue itself when there
    // is no open key or no readable value; a number value gives a copy of the default.
    const char* getString(const char* subkey, const char* name, const char* defaultValue);
    uint32_t getNumber(const char* subkey, const char* name, uint32_t defaultValue);
    bool setString(const char* subkey, const char* name, const char* value);

private:
    bool openRoot(int root, const char* path);

    int m_root = -1; // -1: no key open
    std::string m_keyPath;
};
