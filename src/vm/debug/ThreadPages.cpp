// The thread, call-stack and active-variable pages and texts. Names from class files reach a page
// escaped, as data.
#include "vm/debug/ThreadPages.h"

#include "foundation/HtmlText.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VeskoThread.h"
#include "vm/debug/ClassPages.h"
#include "vm/debug/ObjectPages.h"
#include "vm/debug/VariableRows.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdio>

namespace {

// One shared text for frames, thread roots and titles without a method name.
constexpr const char* UNKNOWN_METHOD = "(unknown)";

const char* methodNameOrUnknown(const CVeskoMethod* frame)
{
    // A null name becomes the placeholder, so callers can pass the result to %s and to
    // htmlEscaped.
    const char* name = methodNameOf(frame->classHandle, frame->codeIndex);
    return name ? name : UNKNOWN_METHOD;
}

// The live object a frame runs on, looked up by its handle (null for a static frame).
CVeskoObject* frameObject(const CVeskoMethod* frame)
{
    // A handle of 0 marks a static frame; a nonzero handle whose object is gone also gives null.
    return frame->objectHandle != 0 ? objectOfHandle(static_cast<uint32_t>(frame->objectHandle)) : nullptr;
}

// "Class.method" for a frame on an object (the object's class), "Class:method" for a static one.
struct FrameLabel {
    const char* className;
    char separator;
    const char* methodName;
};

FrameLabel frameLabel(const CVeskoMethod* frame)
{
    if (frame->objectHandle != 0) {
        CVeskoObject* object = frameObject(frame);
        // A frame on an object is labelled with the object's class rather than the frame's; when
        // the object is gone it falls back to the frame's class but keeps the '.', since the frame
        // still has an object handle.
        const char* name = object ? classNameOfHandle(static_cast<int>(object->classHandle)) : classNameOfHandle(frame->classHandle);
        return { name, '.', methodNameOrUnknown(frame) };
    }
    return { classNameOfHandle(frame->classHandle), ':', methodNameOrUnknown(frame) };
}

const char* threadStatus(const CVeskoThread* thread, const char* suspendedText)
{
    // Suspension wins over the state; suspendedText lets the page show "SUSPEND" and the trace
    // line "(SUSPEND)", and the padded "DEAD   " and "ENDED  " keep trace columns aligned.
    if (thread->suspended)
        return suspendedText;
    switch (thread->state) {
    case THREAD_RUNNING: return "RUNNING";
    case THREAD_DEAD: return "DEAD   ";
    case THREAD_ENDED: return "ENDED  ";
    default: return "UNKNOWN";
    }
}

CVeskoThread* currentThread()
{
    // With no running method there is no current thread, so no row of the table gets the arrow.
    return vmCurrentMethod ? vmCurrentMethod->thread : nullptr;
}

void writeThreadTable(CDebugPageWriter* writer)
{
    writer->title("Threads");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* header : { "&nbsp;", "<b>Method</b>", "<b>Handle</b>", "<b>Thread ID</b>", "<b>Object</b>",
             "<b>Order</b>", "<b>Break</b>", "<b>Status</b>" })
        writer->cell("%s", header);
    writer->endRow();
    CVeskoThread* current = currentThread();
    int64_t k = 0;
    for (CVeskoThread* thread = CVeskoScheduler::head(); thread; thread = thread->next) {
        ++k;
        writer->beginRow();
        writer->cell("%s", thread == current ? "<img width=10 src='c:\\veskobin\\images\\current_arrow.gif'>" : "&nbsp;");
        const CVeskoMethod* root = thread->method;
        if (root) {
            const FrameLabel label = frameLabel(root);
            writer->cellWithAttributes("align=left", "<a href='vesko://threads(%lld)'>%s%c%s</a>", static_cast<long long>(k),
                htmlEscaped(label.className).c_str(), label.separator, htmlEscaped(label.methodName).c_str());
        } else {
            writer->cellWithAttributes("align=left", "<a href='vesko://threads(%lld)'>%s</a>", static_cast<long long>(k),
                UNKNOWN_METHOD);
        }
        // The handle is shown as an offset from THREAD_HANDLE_BASE.
        writer->cell("%d", thread->handle - THREAD_HANDLE_BASE);
        writer->cell("%d", thread->id);
        // A root frame on an object links to that object; otherwise the cell links to a class
        // page.
        if (root && root->objectHandle != 0)
            writer->cell("<a href='vesko://objects(1,%d)'>%d</a>", root->objectHandle, root->objectHandle);
        else
            writer->cell("<a href='vesko://classes(1,%d)'>static</a>", root ? root->classHandle : 0);
        writer->cell("%d", thread->order);
        writer->cell("%d", thread->breakCount);
        writer->cell("%s", threadStatus(thread, "SUSPEND"));
        writer->endRow();
    }
    writer->endTable();
}

// The frame at position n (from 1) of a chain, or null.
CVeskoMethod* frameAt(CVeskoMethod* root, int n)
{
    // Example: n = 3 follows child twice from root; a chain of two frames gives null, as does n
    // below 1.
    if (n < 1)
        return nullptr;
    CVeskoMethod* frame = root;
    for (int k = 1; frame && k < n; ++k)
        frame = frame->child;
    return frame;
}

void writeCallStack(CDebugPageWriter* writer)
{
    writer->title("Call stack");
    CVeskoThread* thread = currentThread();
    // Without a running method and its thread the page keeps only its title.
    if (!vmCurrentMethod || !thread)
        return;
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    writer->cell("<b>Function</b>");
    writer->cell("<b>Object</b>");
    writer->cell("<b>Class</b>");
    writer->endRow();
    int64_t k = 0;
    // Row k is the frame that frameAt(root, k) returns, so the callstack(k) link opens the same
    // frame.
    for (CVeskoMethod* frame = thread->method; frame; frame = frame->child) {
        ++k;
        const FrameLabel label = frameLabel(frame);
        writer->beginRow();
        writer->cell("<a href='vesko://callstack(%lld)'>%s%c%s</a>", static_cast<long long>(k),
            htmlEscaped(label.className).c_str(), label.separator, htmlEscaped(label.methodName).c_str());
        if (frame->objectHandle != 0)
            writer->cell("<a href='vesko://objects(1,%d)'>%d</a>", frame->objectHandle, frame->objectHandle);
        else
            writer->cell("static");
        // The Class column always shows the frame's own class, even when the Function column names
        // the object's class.
        writer->cell("<a href='vesko://classes(1,%d)'>%d</a>", frame->classHandle, frame->classHandle);
        writer->endRow();
    }
    writer->endTable();
}

void warnBadClassHandle(int classHandle)
{
    scriptWarning("Class handle %d out of range (%d..%d)", classHandle, CLASS_HANDLE_BASE + 1,
        CLASS_HANDLE_BASE + static_cast<int>(vmClassTable.size()) - 1);
}

CVeskoClass* frameClass(const CVeskoMethod* frame)
{
    // A bad handle gives null; dumpFrameLocals warns about it, while the active-variable page and
    // text skip it silently.
    if (!isValidClassHandle(frame->classHandle))
        return nullptr;
    return vmClassTable[static_cast<size_t>(frame->classHandle - CLASS_HANDLE_BASE)].cls;
}

}

void threadsPage(CDebugPageWriter* writer, int* args)
{
    const int n = args[0];
    if (n == -1) {
        writer->writeLine("&nbsp&nbsp<a href='vesko://threads(0)'>Show Threads</a>");
        return;
    }
    // -2 asks for command links; this page has none.
    if (n == -2)
        return;
    // n from 1 picks the nth thread from the head: n = 3 advances twice. 0 and a number past the
    // last thread fall through to the thread table.
    if (n >= 1) {
        int k = 1;
        CVeskoThread* thread = CVeskoScheduler::head();
        for (; thread && k < n; thread = thread->next)
            ++k;
        if (thread) {
            writer->title("%s", htmlEscaped(thread->method ? methodNameOrUnknown(thread->method) : UNKNOWN_METHOD).c_str());
            // A thread without a root method shows only the "(unknown)" title.
            if (thread->method)
                dumpFrameLocals(thread->method, 0, writer);
            return;
        }
    }
    writeThreadTable(writer);
}

void callStackPage(CDebugPageWriter* writer, int* args)
{
    const int n = args[0];
    if (n == -1) {
        writer->writeLine("&nbsp&nbsp<a href='vesko://callstack(0)'>Show Call Stack</a>");
        return;
    }
    if (n == -2)
        return;
    // 0 shows the stack table; any other value, negatives included, is taken as a frame position,
    // and one frameAt cannot reach gives the "No Method" title.
    if (n == 0) {
        writeCallStack(writer);
        return;
    }
    CVeskoThread* thread = currentThread();
    // Without a running thread nothing is written, not even a title.
    if (!vmCurrentMethod || !thread)
        return;
    CVeskoMethod* frame = frameAt(thread->method, n);
    if (!frame) {
        writer->title("No Method");
        return;
    }
    writer->title("%s", htmlEscaped(methodNameOrUnknown(frame)).c_str());
    dumpFrameLocals(frame, 0, writer);
}

void activeVariablesPage(CDebugPageWriter* writer, int* args)
{
    const int n = args[0];
    if (n == -1) {
        writer->writeLine("&nbsp&nbsp<a href='vesko://activevars(0)'>Show Active Variables</a>");
        return;
    }
    if (n == -2)
        return;
    // The variables are those of the running frame; with none the page stays blank.
    CVeskoMethod* frame = vmCurrentMethod;
    if (!frame)
        return;
    writer->title("%s:%s", htmlEscaped(classNameOfHandle(frame->classHandle)).c_str(),
        htmlEscaped(methodNameOrUnknown(frame)).c_str());
    writer->heading("Static:");
    // A frame with a bad class handle keeps the "Static:" heading with no rows under it.
    if (CVeskoClass* cls = frameClass(frame))
        dumpClassStatics(cls, writer);
    // The member section appears only for a frame on a live object.
    if (CVeskoObject* object = frameObject(frame)) {
        writer->heading("Member:");
        dumpObjectMembers(object, writer);
    }
    writer->heading("Local:");
    dumpFrameLocals(frame, 0, writer);
}

void dumpFrameLocals(CVeskoMethod* frame, int indent, CDebugPageWriter* writer)
{
    CVeskoClass* cls = frameClass(frame);
    if (!cls) {
        warnBadClassHandle(frame->classHandle);
        return;
    }
    // Without a method name every local is shown by the frame's code index and its position.
    const char* method = methodNameOf(frame->classHandle, frame->codeIndex);
    if (writer)
        writer->beginVariables();
    for (int32_t i = 0; i < frame->localCount; ++i) {
        // The empty text stands for "no name", tested through *local below.
        const char* local = method ? cls->localVariableName(method, i) : "";
        const CVeskoValue value = frame->locals[i];
        if (!writer) {
            // indent gives the count of leading blanks on trace lines, a negative one counting as
            // 0; indent 2 gives two blanks before the format's own space.
            const std::string blanks(static_cast<size_t>(indent < 0 ? 0 : indent), ' ');
            if (!method)
                scriptTrace("%s %s:%d[%d] = %s\n", blanks.c_str(), cls->name.c_str(), frame->codeIndex, i, valueText(value, false));
            else if (*local)
                scriptTrace("%s %s:%s:%s = %s\n", blanks.c_str(), cls->name.c_str(), method, local, valueText(value, false));
            else
                scriptTrace("%s %s:%s[%d] = %s\n", blanks.c_str(), cls->name.c_str(), method, i, valueText(value, false));
            continue;
        }
        const std::string index = "[" + std::to_string(i) + "]";
        if (!method)
            writeVariableRow(writer, std::to_string(frame->codeIndex) + index, value);
        else
            writeVariableRow(writer, (*local ? htmlEscaped(local) : index) + "&nbsp&nbsp", value);
    }
    if (writer)
        writer->endVariables();
}

void threadStatusLine(CVeskoThread* thread)
{
    char numbers[160];
    // snprintf cuts a longer text at the 160-byte buffer instead of writing past it; the wake time
    // is shown with two decimals.
    std::snprintf(numbers, sizeof numbers, "%d (%d): %02d %02d %02.02f %d ", thread->handle, thread->id, thread->order,
        thread->breakCount, static_cast<double>(thread->wakeTime), thread->waitFor);
    std::string line = numbers;
    line += threadStatus(thread, "(SUSPEND)");
    line += ' ';
    // A thread without a root method ends its line after the status.
    if (const CVeskoMethod* root = thread->method) {
        const FrameLabel label = frameLabel(root);
        line += label.className;
        line += label.separator;
        line += label.methodName;
        line += ' ';
    }
    line += '\n';
    // The built line goes in as a "%s" argument, not as the format.
    scriptTrace("%s", line.c_str());
}

// Returns false with nothing printed when no method runs; otherwise text receives "Class:method",
// and header decides whether it is printed first.
bool printActiveVariables(CVeskoDebugger& debugger, int header, std::string& text)
{
    CVeskoMethod* frame = vmCurrentMethod;
    if (!frame)
        return false;
    text = std::string(classNameOfHandle(frame->classHandle)) + ":" + methodNameOrUnknown(frame);
    if (header)
        debugger.print("%s\n\n", text.c_str());
    // The headings go through debugger.print, while the rows, written with a null writer, go out
    // as trace lines.
    debugger.print("Static:\n");
    if (CVeskoClass* cls = frameClass(frame))
        dumpClassStatics(cls, nullptr);
    if (CVeskoObject* object = frameObject(frame)) {
        debugger.print("\nMember:\n");
        dumpObjectMembers(object, nullptr);
    }
    debugger.print("\nLocal:\n");
    dumpFrameLocals(frame, 0, nullptr);
    return true;
}
