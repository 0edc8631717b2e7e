// The file-backed store behind PRegistryKey: one file per root under $XDG_CONFIG_HOME/gorvax/
// (default ~/.config/gorvax/), read afresh on every call and replaced atomically on every change,
// so that values written by one process are seen by the next. Key paths are names inside the
// file, compared ignoring case, never paths of the file system.
#pragma once

#include <cstdint>
#include <string>

enum { RegistryCurrentUser = 1, RegistryLocalMachine = 2 };

struct RegistryValue {
    bool isNumber = false;
    std::string text;
    uint32_t number = 0;
};

// "Software\\A\\\\B\\" and "software\a\b" name the same key: empty parts are dropped.
std::string normaliseRegistryKey(const std::string& keyPath);

// Whether the key exists; creates it (and the file) when create is set.
bool openRegistryKey(int root, const std::string& key, bool create);
bool readRegistryValue(int root, const std::string& key, const std::string& name, RegistryValue& value);
bool writeRegistryValue(int root, const std::string& key, const std::string& name, const RegistryValue& value);
// Removes the key when it holds no values and no key lies below it; false when it is kept.
bool removeEmptyRegistryKey(int root, const std::string& key);
