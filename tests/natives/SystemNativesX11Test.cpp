// The System natives on a real display (a private Xvfb, no window manager): the clipboard both
// ways against xclip while the engine pumps its messages (Windows-1252 text beyond ASCII survives
// the round trip), also before the window opens, and message boxes, ask and the dialog answered by key presses sent with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Logger.h"
#include "foundation/SdlMessageBox.h"
#include "foundation/SystemServices.h"
#include "support/CommandOutput.h"
#include "support/NativeCalls.h"
#include "support/NativesWindowSuite.h"
#include "support/OwnedChild.h"

// Last: X11's headers define names (None) that the engine's headers use.
#include <X11/Xlib.h>

namespace {

// Runs work on another thread while this one pumps the engine's messages (at most twenty seconds);
// work's result.
template <class Work>
auto pumpWhile(Work work)
{
    auto result = std::async(std::launch::async, work);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready
        && std::chrono::steady_clock::now() < end)
        pumpMessages();
    return result.get();
}

// The clipboard's text as xclip reads it, while the engine pumps its messages.
std::string clipboardOfXclip()
{
    return pumpWhile([] { return commandOutput("timeout 10 xclip -selection clipboard -o 2>&1"); });
}

class SystemNativesX11 : public NativesWindowSuite {
protected:
    SystemNativesX11() : NativesWindowSuite("x11system") { }

    void SetUp() override
    {
        NativesWindowSuite::SetUp();
        setMessageBoxPresenter(sdlMessageBoxPresenter);
    }
    void TearDown() override
    {
        setMessageBoxPresenter(nullptr);
        NativesWindowSuite::TearDown();
    }

    // A box's answer: "" once the box was seen and closed, else what went wrong.
    class BoxAnswer {
    public:
        BoxAnswer(std::unique_ptr<OwnedChild> answerer, std::string title)
            : m_answerer(std::move(answerer))
            , m_title(std::move(title))
        {
        }
        std::string get()
        {
            const std::optional<int> status = m_answerer->waitFor(kPeerPatience);
            if (!status || !WIFEXITED(*status))
                return "the answerer did not end for " + m_title;
            switch (WEXITSTATUS(*status)) {
            case 0:
                return "";
            case 3:
                return "no box named " + m_title;
            default:
                return "box did not close: " + m_title;
            }
        }

    private:
        std::unique_ptr<OwnedChild> m_answerer;
        std::string m_title;
    };

    // Starts a process that waits for a top-level window named title (SDL names its boxes in UTF-8,
    // which xdotool's search does not read, so the tree of windows is searched) and sends it the keys
    // (names separated by spaces, pressed in turn) until it closes (a box may be listed before it
    // listens); a box still open after twenty seconds is killed so that the test ends. A process and
    // not a thread of this one: SDL forks the process that shows a box, and in the sanitizer build a
    // thread allocating at that moment can leave the allocator locked in the forked copy, which then
    // never shows the box.
    static BoxAnswer answerBox(const std::string& title, const std::string& keys)
    {
        static const char* const script = R"(
            seen=; i=0
            while [ $i -lt 400 ]; do
                id=$(xwininfo -root -children 2>/dev/null | grep -F -- "\"$1\": (" | awk 'NR == 1 { print $1 }')
                if [ -n "$id" ]; then
                    seen=$id
                    xdotool key --window "$id" $2 >/dev/null 2>&1
                elif [ -n "$seen" ]; then
                    exit 0
                fi
                sleep 0.05
                i=$((i + 1))
            done
            if [ -n "$seen" ]; then
                xkill -id "$seen" >/dev/null 2>&1
                exit 4
            fi
            exit 3)";
        auto answerer = std::make_unique<OwnedChild>([&] {
            execl("/bin/sh", "sh", "-c", script, "sh", title.c_str(), keys.c_str(), static_cast<char*>(nullptr));
        });
        return BoxAnswer(std::move(answerer), title);
    }

};

TEST_F(SystemNativesX11, ClipboardToXclip)
{
    callNative(60020, { intArg(1), textArg("Gr\xFC\xDF" "e \x80 100%s\nline two") });
    EXPECT_EQ(clipboardOfXclip(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 100%s\nline two");
}

// The engine owns the clipboard as soon as the native returns, before any message pump: another
// client that owned it before sees it taken over at once.
TEST_F(SystemNativesX11, ClipboardOwnedWhenTheNativeReturns)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    const Window otherWindow = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, clipboard, otherWindow, CurrentTime);
    XSync(other, False);
    ASSERT_EQ(XGetSelectionOwner(other, clipboard), otherWindow);

    callNative(60020, { intArg(1), textArg("taken") });
    const Window owner = XGetSelectionOwner(other, clipboard);
    EXPECT_NE(owner, otherWindow);
    EXPECT_NE(owner, Window(None));
    XDestroyWindow(other, otherWindow);
    XCloseDisplay(other);
    EXPECT_EQ(clipboardOfXclip(), "taken");
}

TEST_F(SystemNativesX11, ClipboardFromXclip)
{
    // xclip keeps serving the selection from the background until it is replaced.
    commandOutput("printf 'Caf\xC3\xA9 \xE2\x82\xAC ok' | timeout 20 xclip -selection clipboard -i -loops 3 >/dev/null 2>&1 &");
    std::string read;
    for (int i = 0; i < 100 && read != "Caf\xE9 \x80 ok"; ++i) {
        const std::vector<CVeskoValue> left = callNative(60020, { intArg(0), textArg("") });
        ASSERT_EQ(left.size(), 1u);
        read = textOf(left[0]);
        pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(read, "Caf\xE9 \x80 ok");

    // And back out again, and in again, through the natives themselves.
    callNative(60020, { intArg(1), textArg("\xC0\xE9\xFF") });
    EXPECT_EQ(clipboardOfXclip(), "\xC3\x80\xC3\xA9\xC3\xBF");
    const std::vector<CVeskoValue> again = callNative(60020, { intArg(0), textArg("") });
    EXPECT_EQ(textOf(again.at(0)), "\xC0\xE9\xFF");
}

// No window yet: the title's text reaches another program all the same, and stays the clipboard's
// once the window is open.
class SystemNativesX11WithoutAWindow : public XvfbSuite { };

TEST_F(SystemNativesX11WithoutAWindow, ClipboardSetBeforeTheWindowOpens)
{
    NativesWorld world("x11clipboard");
    callNative(60020, { intArg(1), textArg("before the window \xE9") });
    EXPECT_EQ(clipboardOfXclip(), "before the window \xC3\xA9");
    EXPECT_EQ(textOf(callNative(60020, { intArg(0), textArg("") }).at(0)), "before the window \xE9");
    ASSERT_TRUE(world.openWindow(160, 120, 40, 30));
    EXPECT_EQ(clipboardOfXclip(), "before the window \xC3\xA9");
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST_F(SystemNativesX11, BoxesAnsweredByAKeyPress)
{
    auto yes = answerBox("Question one", "Return");
    EXPECT_EQ(callForInt(60016, { textArg("Question one"), textArg("Proceed? %n%s"), intArg(4) }), 7);
    EXPECT_EQ(yes.get(), "");

    // Escape answers Cancel where the box has it, OK in the OK box, and does nothing in the Yes/No and
    // Abort/Retry/Ignore boxes, where the Return pressed after it answers.
    struct EscapeCase {
        int32_t buttons;
        const char* keys;
        int32_t answer;
    };
    const EscapeCase escapes[] = {
        { 1, "Escape", 5 },
        { 2, "Escape", 2 },
        { 3, "Escape", 2 },
        { 4, "Escape Return", 7 },
        { 5, "Escape Return", 1 },
        { 6, "Escape", 2 },
    };
    for (const EscapeCase& escape : escapes) {
        const std::string title = "Escape from " + std::to_string(escape.buttons);
        auto answer = answerBox(title, escape.keys);
        EXPECT_EQ(
            callForInt(60016, { textArg(title.c_str()), textArg("Go on?"), intArg(escape.buttons) }), escape.answer)
            << title;
        EXPECT_EQ(answer.get(), "") << title;
    }

    auto ok = answerBox("Note %s", "Return");
    EXPECT_TRUE(callNative(60008, { textArg("Note %s"), textArg("Shown as text: %n%s") }).empty());
    EXPECT_EQ(ok.get(), "");
    auto escaped = answerBox("Note two", "Escape");
    EXPECT_TRUE(callNative(60008, { textArg("Note two"), textArg("Closed by Escape") }).empty());
    EXPECT_EQ(escaped.get(), "");

    auto second = answerBox("Choose", "Escape");
    EXPECT_EQ(callForInt(60009, { textArg("Choose"), textArg("Which one? %n"), textArg("Left"), textArg("Right") }), 2);
    EXPECT_EQ(second.get(), "");
    auto first = answerBox("Choose again", "Return");
    EXPECT_EQ(callForInt(60009, { textArg("Choose again"), textArg("Which?"), textArg("Left"), textArg("Right") }), 1);
    EXPECT_EQ(first.get(), "");
    EXPECT_TRUE(world->reports.errors().empty());
}

}
