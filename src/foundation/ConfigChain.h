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
    // Writes the store that takes the chain's writes to its file now when it was changed
    // (CPeluPrefs::save, not forced); its result, 0 when there is no such store.
    int saveWrites();

private:
    CPeluPrefs* firstWritable() const;

    std::vector<CPeluPrefs*> m_providers;
};

// The engine object names its chain here when it is created and null when it is destroyed.
void setEngineConfigChain(CConfigChain* chain);

// getInt and setInt on the engine object's chain, for callers without an engine pointer; the
// default (respectively false) while there is no engine.
int configGetInt(const char* section, const char* key, int defaultValue);
bool configSetInt(const char* section, const char* key, int value);
