// The script classes and the pump loop of the network tests.
#include "support/NetworkScripts.h"

#include <chrono>

#include "net/NetworkPump.h"
#include "support/TestNatives.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"

// Filled by recordThreadNative and emptied only by the NetworkScripts constructor, so it holds the
// threads of the current test's callbacks in the order they ran.
std::vector<std::thread::id> callbackThreads;

namespace {

// Takes nothing off the VM stack. It stores the id of the thread that is running the script
// method, so a test can compare callback threads with its own thread.
void recordThreadNative()
{
    callbackThreads.push_back(std::this_thread::get_id());
}

// Each method calls the thread-recording native first and then records a value. Locals are
// numbered from 1 in argument order, so push_local 2 pushes the received payload that follows the
// connection argument.
const char* const kListener = R"(
.class Listener
.method connected(O)V
.locals OBJECT
.args 1
  syscall 990102
  push_int8 2
  syscall 990001
  return
.method closed(O)V
.locals OBJECT
.args 1
  syscall 990102
  push_int8 3
  syscall 990001
  return
.method accepted(O)V
.locals OBJECT
.args 1
  syscall 990102
  push_int8 5
  syscall 990001
  return
.method text(OC[)V
.locals OBJECT CHAR[]
.args 2
  syscall 990102
  push_local 2
  syscall 990001
  return
.method ints(OI[)V
.locals OBJECT INT32[]
.args 2
  syscall 990102
  push_local 2
  syscall 990001
  return
.method object(OO)V
.locals OBJECT OBJECT
.args 2
  syscall 990102
  push_local 2
  syscall 990001
  return
)";

}

// _new_ stores local 1 (the first argument) in handle and local 2 in mask.
const char* const kNetworkConnectionClass = R"(
.class NetworkConnection
.member handle INT32 0
.member mask INT32 0
.method _new_(II)V
.locals INT32 INT32
.args 2
  push_local 1
  pop_me handle
  push_local 2
  pop_me mask
  return
)";

NetworkScripts::NetworkScripts(ScriptWorld& world, const std::string& more, const std::string& connectionClass)
    : debugger(world.attachDebugger())
{
    // The test natives and the thread recorder are registered before the script text is loaded or
    // any of its methods runs.
    registerTestNatives();
    registerSyscall(NATIVE_RECORD_THREAD, recordThreadNative);
    callbackThreads.clear();
    // more is placed between Listener's methods and connectionClass, so any .method lines at its
    // start still belong to Listener.
    listenerClass = uint32_t(world.load(kListener + more + connectionClass, "Listener"));
    listener = vmNewObject(listenerClass, nullptr);
    vmLockObject(listener, 1);
}

bool pumpNetworkUntil(const std::function<bool()>& done)
{
    // The deadline is taken once, at the call. done() is checked before each pump, so a condition
    // that already holds returns true without pumping.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        networkPump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string scriptText(uint32_t handle)
{
    // A zero handle skips vmGetArrayInfo and uses a value-initialised info with null data, which
    // gives "<null>". Otherwise the data is read as a C string, so the text stops at the first
    // zero byte.
    const VeskoArrayInfo info = handle ? vmGetArrayInfo(handle) : VeskoArrayInfo {};
    return info.data ? std::string(reinterpret_cast<const char*>(info.data)) : std::string("<null>");
}
