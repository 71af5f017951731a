// The assertion dialog: keys, mouse and the pad's answers, and the end of the
// process after a failure.
#include "kivGameShell/AssertDialog.h"

#include "kivGameShell/ErrorReports.h"
#include "kivGameShell/GameWindow.h"
#include "kivSound/SoundOutput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace kiv
{
namespace
{
// The input module's side as the dialog sees it: a pad answer after a few
// ticks, and a record of the shut-down after a failure.
class AssertDialogTestSink : public IWindowEventSink
{
public:
    void OnWindowEvent(const SDL_Event&) override {}
    bool IsKeyboardMouseActive() override { return true; }
    bool IsMouseEnabled() override { return false; }
    void SetMouseEnabled(bool) override {}
    int PollAssertAnswer() override
    {
        ++m_polls;
        return m_polls >= m_answerAfter ? m_answer : -1;
    }
    void ShutdownAfterError() override { ++m_shutdowns; }

    int m_polls = 0;
    int m_answerAfter = 1;
    int m_answer = -1;
    int m_shutdowns = 0;
};

class AssertDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(InitVideo());
        SetWindowEventSink(&m_sink);
    }
    void TearDown() override
    {
        SetWindowEventSink(nullptr);
        ShutdownVideo();
        if (m_savedDriver.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", m_savedDriver.c_str(), 1);
    }
    SDL_Event Key(const AssertDialog& dialog, SDL_Keycode key, uint16 mod = 0) const
    {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(dialog.GetWindow());
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        return e;
    }
    SDL_Event Click(const AssertDialog& dialog, AssertDialog::Control control) const
    {
        const AssertDialog::Rect r = AssertDialog::GetControlRect(control);
        SDL_Event e = {};
        e.type = SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(dialog.GetWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = r.m_x + r.m_w / 2;
        e.button.y = r.m_y + r.m_h / 2;
        return e;
    }

    std::string m_savedDriver;
    AssertDialogTestSink m_sink;
};

TEST_F(AssertDialogTest, KeysAndClicksAnswerAsTheButtonsSay)
{
    enum Input
    {
        kEnter,
        kSpace,
        kEscape,
        kTab,
        kBackTab,
        kRight,
        kClickBreak,
        kClickIgnore,
        kClickExit,
        kClickBox,
        kClose,
        kOtherWindowKey,
    };
    struct Case
    {
        const char* name;
        std::vector<Input> inputs;
        int answer;
    } kCases[] = {
        {"enter presses the focused break", {kEnter}, kAssertDialogBreak},
        {"escape ignores", {kEscape}, kAssertDialogIgnore},
        {"closing the window ignores", {kClose}, kAssertDialogIgnore},
        {"tab then space ignores", {kTab, kSpace}, kAssertDialogIgnore},
        {"two right then enter exits", {kRight, kRight, kEnter}, kAssertDialogExit},
        {"back-tab to the check box, space, ignore", {kBackTab, kSpace, kClickIgnore}, kAssertDialogIgnoreAlways},
        {"enter on the check box breaks", {kBackTab, kEnter}, kAssertDialogBreak},
        {"ticked twice is clear again", {kClickBox, kClickBox, kClickIgnore}, kAssertDialogIgnore},
        {"ticked box with break still breaks", {kClickBox, kClickBreak}, kAssertDialogBreak},
        {"click exit", {kClickExit}, kAssertDialogExit},
        {"keys of another window do nothing", {kOtherWindowKey}, -1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        AssertDialog dialog("Velmora", "x > 0\nfile.cpp(12)", nullptr);
        ASSERT_TRUE(dialog.Open());
        for (Input in : c.inputs)
        {
            SDL_Event e = {};
            switch (in)
            {
            case kEnter: e = Key(dialog, SDLK_RETURN); break;
            case kSpace: e = Key(dialog, SDLK_SPACE); break;
            case kEscape: e = Key(dialog, SDLK_ESCAPE); break;
            case kTab: e = Key(dialog, SDLK_TAB); break;
            case kBackTab: e = Key(dialog, SDLK_TAB, KMOD_LSHIFT); break;
            case kRight: e = Key(dialog, SDLK_RIGHT); break;
            case kClickBreak: e = Click(dialog, AssertDialog::kControlBreak); break;
            case kClickIgnore: e = Click(dialog, AssertDialog::kControlIgnore); break;
            case kClickExit: e = Click(dialog, AssertDialog::kControlExit); break;
            case kClickBox: e = Click(dialog, AssertDialog::kControlCheckBox); break;
            case kClose:
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = SDL_GetWindowID(dialog.GetWindow());
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                break;
            case kOtherWindowKey:
                e = Key(dialog, SDLK_RETURN);
                e.key.windowID += 1000;
                break;
            }
            dialog.HandleEvent(e);
        }
        EXPECT_EQ(c.answer, dialog.GetAnswer());
    }
}

TEST_F(AssertDialogTest, APadAnswersOnTheDialogsTimer)
{
    struct Case
    {
        int padAnswer;
        int answer;
    } kCases[] = {
        {kAssertDialogIgnoreAlways, kAssertDialogIgnoreAlways},
        {kAssertDialogIgnore, kAssertDialogIgnore},
        {kAssertDialogBreak, kAssertDialogBreak},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.padAnswer);
        m_sink.m_polls = 0;
        m_sink.m_answerAfter = 3;
        m_sink.m_answer = c.padAnswer;
        AssertDialog dialog("Velmora", "pad", nullptr);
        ASSERT_TRUE(dialog.Open());
        dialog.Tick();
        dialog.Tick();
        EXPECT_EQ(-1, dialog.GetAnswer()) << "nothing asked yet";
        // Run waits on its timer until the pad answers.
        EXPECT_EQ(c.answer, dialog.Run());
        EXPECT_EQ(nullptr, dialog.GetWindow());
    }
    m_sink.m_answer = -1;
}

TEST_F(AssertDialogTest, AQuitWhileOpenIgnoresAndReachesTheGameAfterwards)
{
    AssertDialog dialog("Velmora", "quit", nullptr);
    SDL_FlushEvent(SDL_QUIT);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(kAssertDialogIgnore, dialog.Run());
    SDL_PumpEvents();
    EXPECT_TRUE(SDL_HasEvent(SDL_QUIT)) << "the game's pump still sees the quit";
    SDL_FlushEvent(SDL_QUIT);
}

TEST_F(AssertDialogTest, TheEndAfterAFailureTakesSoundAndInputDown)
{
    // The process ends in a child; the terminate hook reports what went first.
    static AssertDialogTestSink* s_sink = nullptr;
    s_sink = &m_sink;
    EXPECT_EXIT(
        {
            SoundOutput::Open();
            SetTerminateHook([](int code) {
                std::_Exit(s_sink->m_shutdowns == 1 && !SoundOutput::IsOpen() ? 40 + code : 99);
            });
            TerminateAfterError();
        },
        testing::ExitedWithCode(41), "");
}
} // namespace
} // namespace kiv
