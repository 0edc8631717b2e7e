// The configuration chain: the first provider whose answer differs from the caller's default
// wins, so a provider holding exactly the default counts as having no value.
#include "foundation/ConfigChain.h"

#include <cstring>

#include "foundation/PeluPrefs.h"

namespace {

CConfigChain*& engineChain()
{
    // Null until setEngineConfigChain names a chain; configGetInt and configSetInt check it on
    // each call.
    static CConfigChain* chain = nullptr;
    return chain;
}

}

void CConfigChain::addProvider(CPeluPrefs* provider)
{
    if (provider)
        m_providers.push_back(provider);
}

const char* CConfigChain::getString(const char* section, const char* key, const char* defaultValue)
{
    const char* answer = defaultValue;
    for (CPeluPrefs* provider : m_providers) {
        answer = provider->getString(section, key, defaultValue);
        // With a null default, any non-null answer counts as a value; otherwise the text must
        // differ by strcmp, so a provider answering the default text or null is passed over.
        bool differs = defaultValue ? answer && strcmp(answer, defaultValue) != 0 : answer != nullptr;
        if (differs)
            return answer;
    }
    // When no provider differs, this is the last provider's reply (the default text or null), or
    // the default itself when there are no providers.
    return answer;
}

int CConfigChain::getInt(const char* section, const char* key, int defaultValue)
{
    int answer = defaultValue;
    for (CPeluPrefs* provider : m_providers) {
        answer = provider->getInt(section, key, defaultValue);
        // With default 0, a provider storing 0 cannot be told from one without the key, so a later
        // provider storing 5 makes the result 5.
        if (answer != defaultValue)
            return answer;
    }
    return answer;
}

bool CConfigChain::getBool(const char* section, const char* key, bool defaultValue)
{
    bool answer = defaultValue;
    for (CPeluPrefs* provider : m_providers) {
        answer = provider->getBool(section, key, defaultValue);
        if (answer != defaultValue)
            return answer;
    }
    return answer;
}

CPeluPrefs* CConfigChain::firstWritable() const
{
    // Memory stores never take writes; the first file store in priority order does, so a write
    // lands in the highest-priority store that can keep it.
    for (CPeluPrefs* provider : m_providers)
        if (!provider->isMemory())
            return provider;
    return nullptr;
}

bool CConfigChain::setString(const char* section, const char* key, const char* value)
{
    CPeluPrefs* provider = firstWritable();
    // False when there are no providers or every one is a memory store.
    return provider && provider->setString(section, key, value);
}

bool CConfigChain::setInt(const char* section, const char* key, int value)
{
    CPeluPrefs* provider = firstWritable();
    return provider && provider->setInt(section, key, value);
}

int CConfigChain::saveWrites()
{
    CPeluPrefs* provider = firstWritable();
    return provider ? provider->save(false) : 0;
}

void CConfigChain::setEncoded(bool encoded)
{
    // Reaches every provider, memory stores included, unlike the writes.
    for (CPeluPrefs* provider : m_providers)
        provider->setEncoded(encoded);
}

void setEngineConfigChain(CConfigChain* chain)
{
    engineChain() = chain;
}

int configGetInt(const char* section, const char* key, int defaultValue)
{
    return engineChain() ? engineChain()->getInt(section, key, defaultValue) : defaultValue;
}

bool configSetInt(const char* section, const char* key, int value)
{
    return engineChain() && engineChain()->setInt(section, key, value);
}
