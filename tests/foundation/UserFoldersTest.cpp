// The user's folders from the environment: set and absolute variables win; without HOME the home
// folder comes from the password database; data and settings always share that home.
#include "foundation/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// Sets (or, with nullopt, unsets) a variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The home folder the password database gives this user; the per-user temporary folder for a
// user it does not list.
std::string databaseHome()
{
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? std::string(entry->pw_dir) : userTempFolder();
}

TEST(UserFolders, FromTheEnvironmentElseFromThePasswordDatabase)
{
    struct Case {
        const char* what;
        std::optional<std::string> home, data, config;
        std::string expectedHome;                 // "" for the password database's
        std::string expectedData, expectedConfig; // relative to the expected home when they start with "~"
    };
    const Case cases[] = {
        { "everything set", "/h/me", "/d/data", "/c/config", "/h/me", "/d/data", "/c/config" },
        { "only HOME", "/h/me", std::nullopt, std::nullopt, "/h/me", "~/.local/share", "~/.config" },
        { "nothing set", std::nullopt, std::nullopt, std::nullopt, "", "~/.local/share", "~/.config" },
        { "relative values count as unset", "h/me", "data", "", "", "~/.local/share", "~/.config" },
        { "no HOME, set XDG folders", std::nullopt, "/d/data", "/c/config", "", "/d/data", "/c/config" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable home("HOME", c.home);
        ScopedVariable data("XDG_DATA_HOME", c.data);
        ScopedVariable config("XDG_CONFIG_HOME", c.config);
        const std::string expectedHome = c.expectedHome.empty() ? databaseHome() : c.expectedHome;
        auto expand = [&](const std::string& path) { return path[0] == '~' ? expectedHome + path.substr(1) : path; };
        EXPECT_EQ(userHomeFolder(), expectedHome);
        EXPECT_EQ(userDataFolder(), expand(c.expectedData));
        EXPECT_EQ(userConfigFolder(), expand(c.expectedConfig));
    }
}

}
