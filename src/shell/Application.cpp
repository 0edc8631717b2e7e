// The application object: report routing, message-box hooks and the shutdown sequence.
#include "shell/Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/CancellableCall.h"
#include "debugger/EngineDebugger.h"
#include "engine/Mouse.h"
#include "engine/SoundManager.h"
#include "render/DisplayDevice.h"
#include "shell/Engine.h"
#include "shell/IniSettings.h"
#include "shell/Plugin.h"
#include "shell/SingleInstance.h"
#include "shell/StartUp.h"
#include "vm/ScriptError.h"
#include "vm/VmLifeCycle.h"

namespace {

enum { QUEUED_ERROR, QUEUED_WARNING, QUEUED_TRACE };

}

CApplication::CApplication()
    : m_mainThread(std::this_thread::get_id())
{
}

void CApplication::queue(int level, int code, const char* text)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queued.push_back({ level, code, text });
}

bool CApplication::deliverQueuedReports()
{
    std::vector<QueuedReport> reports;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        reports.swap(m_queued);
    }
    for (const QueuedReport& report : reports) {
        if (report.level == QUEUED_ERROR)
            onError(report.code, report.text.c_str());
        else if (report.level == QUEUED_WARNING)
            onWarning(report.code, report.text.c_str());
        else
            onTrace(report.text.c_str());
    }
    return m_quitRequested.load();
}

void CApplication::onError(int code, const char* text)
{
    if (!onMainThread()) {
        queue(QUEUED_ERROR, code, text);
        return;
    }
    if (vmDebugger) {
        vmDebugger->error("%s", text);
        return;
    }
    messageBox("Error", "%s", text);
    quit(1);
}

void CApplication::onWarning(int code, const char* text)
{
    if (!onMainThread())
        queue(QUEUED_WARNING, code, text);
    else if (vmDebugger)
        vmDebugger->warning("%s", text);
}

// Trace text goes to the debugger's console, or without a debugger to this platform's debugger
// output, standard error: one report a line on both, so a report without a line end (a title's
// debugprint, or a report cut at its 1023 characters) gets one. The line end is written on its
// own: the console's formatting takes 1023 characters, which a cut report fills.
void CApplication::onTrace(const char* text)
{
    if (!onMainThread()) {
        queue(QUEUED_TRACE, 0, text);
        return;
    }
    const size_t length = std::strlen(text);
    const bool ended = length && text[length - 1] == '\n';
    if (vmDebugger) {
        vmDebugger->print("%s", text);
        if (!ended)
            vmDebugger->print("\n");
    } else {
        std::fprintf(stderr, ended ? "%s" : "%s\n", text);
    }
}

int CApplication::beforeMessageBox()
{
    if (CEngine* engine = getEngine()) {
        engine->inputActive = false;
        if (engine->displayDevice())
            engine->displayDevice()->flipToGdi();
    }
    return 1;
}

void CApplication::afterMessageBox()
{
    if (CEngine* engine = getEngine()) {
        engine->inputActive = true;
        if (engine->displayDevice())
            engine->displayDevice()->restoreSurfaces();
    }
}

void CApplication::quit(int exitCode)
{
    if (!onMainThread()) {
        m_quitRequested = true;
        return;
    }
    if (m_quitting) {
        // An error on the way out (in unboot()V: after its box, or held by the debugger until the
        // user quits) ends the title with the error's status, and its script where it stands, as
        // an error ends the script anywhere else; the shutdown under way goes on.
        if (exitCode != 0) {
            m_failed = true;
            vmStopScripts();
        }
        return;
    }
    m_quitting = true;
    shutdownAndExit(exitCode);
}

void CApplication::shutdownAndExit(int exitCode)
{
    // The quit a signal asked for is here: the statements of the shutdown (unboot's) run again.
    setDatabaseCancelCheck(nullptr);
    if (lastCode() == 0)
        vmUnboot();
    if (CEngine* engine = getEngine()) {
        if (PSoundManager* sound = engine->soundManager) {
            engine->soundManager = nullptr;
            sound->stopForExit();
            delete sound;
        }
        engine->closeDisplayDevice();
    }
    const bool titleFound = startFoundItsTitle();
    destroyInstance();
    unloadDravePlugin();
    releaseSingleInstance();
    showCursor();
    closeIniStores();
    if (!titleFound)
        removeWhatThisStartCreated();
    deliverQueuedReports();
    std::fflush(nullptr);
    std::exit(exitCode != 0 ? exitCode : (m_failed ? 1 : 0));
}
