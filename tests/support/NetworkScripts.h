// The script side of the network tests: a Listener class whose callback methods record what reaches
// them (through the record native, 990001) and the thread they ran on, and the NetworkConnection
// class whose objects an acceptor makes for the connections it takes (built by _new_(II)V with the
// handle and the protocol mask). Loaded into a world that reports to a recording debugger, with
// one Listener object made and locked for the test.
//
// Listener's methods, each first recording its thread:
//   connected(O)V, closed(O)V, accepted(O)V   record 2, 3 and 5
//   text(OC[)V, ints(OI[)V, object(OO)V   record what was received
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/ScriptWorld.h"

// Records the thread it runs on into callbackThreads.
constexpr int NATIVE_RECORD_THREAD = 990102;

// The threads the Listener's methods ran on, in order; emptied by each NetworkScripts.
extern std::vector<std::thread::id> callbackThreads;

// The NetworkConnection class NetworkScripts loads unless told otherwise: members handle and mask,
// which _new_(II)V sets.
extern const char* const kNetworkConnectionClass;

class NetworkScripts {
public:
    // Loads the classes; more (assembler text) goes right after Listener's methods: more methods
    // of Listener, then classes of the test's own. connectionClass is the text of the
    // NetworkConnection class ("": none).
    explicit NetworkScripts(
        ScriptWorld& world, const std::string& more = "", const std::string& connectionClass = kNetworkConnectionClass);

    RecordingDebugger& debugger;
    uint32_t listenerClass = 0;
    uint32_t listener = 0;
};

// Pumps the network as the frame tick does (a budget of 1 ms) until done() holds; false after
// 10 s.
bool pumpNetworkUntil(const std::function<bool()>& done);

// The characters of a script string, "<null>" for the null handle.
std::string scriptText(uint32_t handle);
