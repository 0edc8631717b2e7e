// CConfigChain: answers configuration questions (section, key, default) from an ordered list of
// preference stores; earlier stores override later ones and writes go to the first file store.
#pragma once

#include <vector>

class CPeluPrefs;

class CConfigChain {
public:
    CConfigChain() = default;
    virtual ~CConfigChain() = default;

    // Appends a provider (lowest priority so far). The chain does not own it.
    void addProvider(CPeluPrefs* provider);

    const char* getString(const char* section, const char* key, const char* defaultValue);
    int getInt(const char* section, const char* key, int defaultValue);
    bool getBool(const char* section, const char* key, bool defaultValue);
    bool setString(const char* section, const char* key, const char* value);
    bool setInt(const char* section, const char* key, int value);
    void setEncoded(bool encoded);

private:
    CPeluPrefs* firstWritable() const;

    std::vector<CPeluPrefs*> m_providers;
};

// getInt and setInt on the chain of the process-wide engine object, for callers without an
// engine pointer; the default (respectively false) when there is no engine yet.
int configGetInt(const char* section, const char* key, int defaultValue);
bool configSetInt(const char* section, const char* key, int value);
