// The user's own folders, as the freedesktop base-directory rules give them. Everything the engine
// keeps for a user (data, settings, the registry store, the trash) is found here, so that data and
// settings always share one base.
#pragma once

#include <string>

// $HOME when absolute, else the home folder of the password database; else the per-user temporary
// folder (a user without any home keeps their files there, never in a shared place).
std::string userHomeFolder();
// $XDG_DATA_HOME when absolute, else <home>/.local/share.
std::string userDataFolder();
// $XDG_CONFIG_HOME when absolute, else <home>/.config.
std::string userConfigFolder();
// "<temporary directory>/gorvax-<uid>", made with mode 0700 when missing; empty when it exists but
// is not safely the user's own (another owner, not a folder, open to others and not fixable).
std::string userTempFolder();
