// The optional debugger front-end plug-in, loaded from the program's own folder.
#pragma once

class CDebugSink;

// The plug-in's sink, or null when it is not there.
CDebugSink* loadDravePlugin(const char* programDirectory);
void unloadDravePlugin();
