// CPeluPrefs: a preference store, a tree of keys (sections), values and comments read from an
// INI-like text file or a text in memory and written back when changed; optionally with names
// and values encoded as Base64 behind a CRC-32 check.
#pragma once

#include <memory>
#include <string>

class CPrefsNode;
class PFileStream;

class CPeluPrefs {
public:
    // Results of the operations (lastError and the returned codes).
    enum {
        PrefsOk = 0,
        PrefsCannotRead = 1, // file cannot be read, empty section name or a stray "]"
        PrefsSectionError = 2,
        PrefsKeyNotFound = 3,
        PrefsValueNotFound = 4,
        PrefsCannotCreateKey = 5,
        PrefsCannotWrite = 7,
        PrefsNoMoreEntries = 8,
        PrefsCheckMismatch = 9,
    };

    CPeluPrefs();
    virtual ~CPeluPrefs();
    CPeluPrefs(const CPeluPrefs&) = delete;
    CPeluPrefs& operator=(const CPeluPrefs&) = delete;

    virtual int close();
    virtual bool isMemory();
    virtual bool isEncoded();
    virtual bool setEncoded(bool encoded);
    virtual const char* getString(const char* keyPath, const char* name, const char* defaultValue);
    virtual int getInt(const char* keyPath, const char* name, int defaultValue);
    virtual bool getBool(const char* keyPath, const char* name, bool defaultValue);
    virtual bool setString(const char* keyPath, const char* name, const char* value);
    virtual bool setInt(const char* keyPath, const char* name, int value);
    virtual bool setBool(const char* keyPath, const char* name, bool value);

    int open(const char* fileName);
    int openMemory(const char* text, unsigned length);
    int closeAndSave(bool force);
    // Frees the tree and forgets the file without writing anything, changed or not.
    void discard();
    int save(bool force);

    const char* currentKeyPath();
    int setCurrentKey(const char* path);
    int createKey(const char* path);
    int deleteKey(const char* path);
    int clear();

    const char* getStringValue(const char* keyPath, const char* name, const char* defaultValue);
    int getIntValue(const char* keyPath, const char* name, int defaultValue);
    int setStringValue(const char* keyPath, const char* name, const char* value);
    int setIntValue(const char* keyPath, const char* name, int value);

    const char* beginEnum(const char* path);
    const char* enumNext();
    int addComment(const char* keyPath, const char* text);

    // Writes the tree in the file format; false when a write failed.
    bool writeTree(PFileStream& stream);
    int formatText(char* buffer, int size);

    int lastError() const { return m_lastError; }
    int loadError() const { return m_loadError; }
    const char* fileName() const { return m_fileName.c_str(); }

private:
    CPrefsNode* findKey(const char* path);
    CPrefsNode* makeKey(const char* path);
    int parseText(std::string text);
    int record(int code) { return m_lastError = code; }

    bool m_encoded = false;
    std::unique_ptr<CPrefsNode> m_root;
    CPrefsNode* m_currentKey = nullptr;
    CPrefsNode* m_enumKey = nullptr;
    size_t m_enumCursor = 0;
    std::string m_fileName;
    std::string m_decodeBuffer;
    bool m_dirty = false;
    bool m_memory = false;
    bool m_byteOrderMark = false; // the file began with a UTF-8 byte-order mark, written back
    int m_lastError = 0;
    int m_loadError = 0;
};
