// The optional debugger front-end plug-in: "drave.so" beside the executable, opened by absolute
// path from the executable's own folder only (never the current folder or a search path), and its
// export "DravePreInit", which returns the sink.
#pragma once

#include <string>

class CDebugSink;

// The plug-in's sink, or null when the plug-in is missing, lacks the export or answers null (a
// library without the export stays loaded until unloadDravePlugin). Silent on every failure.
// programDirectory is not used: the plug-in is only ever taken from the executable's folder.
CDebugSink* loadDravePlugin(const char* programDirectory);
void unloadDravePlugin();
// Whether a plug-in library is loaded.
bool isDravePluginLoaded();

// The folder of the running executable with its trailing "/"; empty when it cannot be read.
std::string executableDirectory();
