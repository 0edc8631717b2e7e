// The VM's entry points for the engine shell, in the order a run uses them: vmInit, vmBoot,
// vmTick once per engine tick, vmUnboot at quit, vmShutdown at teardown; and the counters of the
// engine's memory report.
#pragma once

class CDebuggerServices;
class CVeskoDebugger;

// The debugger subsystem's profiler and dump texts, installed by vmInit with a debugger; while
// null, profile times and the lines of thread dumps are dropped.
extern CDebuggerServices* vmDebuggerServices;

// Keeps the debugger (may be null), installs the debugger's services with it, and switches the
// profiler off.
void vmInit(CVeskoDebugger* debugger);
// Loads the first class (null: "Main") unless a class of that name is loaded already, and starts
// boot(C[[)V with the argument strings (the parameter text split at every 0xFF byte), else
// boot()V; the start result, -1 when neither could be started. A class that has neither boot
// method is a script error.
int vmBoot(const char* className, const char* parameters);
// The handle of the class vmBoot found or loaded and booted (not necessarily the first class of its
// class file); 0 before vmBoot, when the class file held no class of that name, and after
// vmShutdown.
int vmBootClass();
// CVeskoScheduler::startStatic: the start result, -1 when the class or the method is missing.
int vmStartStaticByName(const char* className, const char* signature);
// Automatic collection when an interval is set, then one scheduler pass.
void vmTick();
// 1 after a script error (nothing runs), 0 when nothing was booted, else the start result of
// the first class's unboot()V.
int vmUnboot();
// Stops the scripts that run now where they stand, for an error that ends the program while it
// is already ending (in unboot()V): every thread is dead, without its on-stop code, so that each
// slice running leaves at the end of its instruction, and no method begins to run (a call or a
// thread's start runs nothing) until vmUnboot returns; the rest of the shutdown (its callback)
// runs as after an error anywhere else. Nothing when no script runs.
void vmStopScripts();
// Writes the high-water marks when [VeskoDebug] WriteHWMs asks for them, then releases every
// object, array and thread still alive without running script code.
void vmShutdown();
// For programs that run the script machine again and again in one process (tests, fuzz targets):
// vmShutdown, then the array and object handle tables as new (a script's peak leaves no grown
// table and handles are handed out from the first again), every class unloaded, the scheduler's
// journal and the value stack emptied, and the VM's registers at their start values: no debugger,
// no profiler, no script error, no collection interval, no frame running, no scripts stopped, no call in
// progress, no source location remembered, the scheduler and the profiler on the system clock.
void vmReset();
int vmCountArrays();
int vmCountObjects();
int vmClassCount();
