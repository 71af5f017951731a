#pragma once
// AssertDialog: the development build's "Assertion Failed!" dialog, a small
// window of our own (SDL video, texts with SDL_ttf in DejaVu Sans) so that it
// can keep a 100 ms timer while it waits: every tick asks the input module
// whether the player answered with a game pad (see
// IWindowEventSink::PollAssertAnswer), which a system message box could not.
//
// Layout: the message in the top right, an error mark on the left, the check
// box "Do not assert on this condition again." and the buttons "Break"
// (default, focused at the start), "Ignore" and "Exit". Answers: 0 break,
// 1 ignore, 2 ignore always (Ignore with the check box ticked, or the pad's
// ignore-all action), 3 exit.
//
// Keyboard: Enter presses the focused button (Break while the check box has
// the focus), Space presses it or toggles the check box, Escape and closing
// the window answer Ignore, Tab and the arrow keys move the focus; a request
// to end the program (SDL's quit, Ctrl-C) answers Ignore too, and the quit
// reaches the game's pump after the dialog. Mouse: a
// left-button release on a button presses it, on the check box toggles it.
// Main thread only; the owner, when given, is the game window.

#include "kivSys/Types.h"

union SDL_Event;
struct SDL_Window;
typedef struct _TTF_Font TTF_Font;

namespace kiv
{
class AssertDialog
{
public:
    enum
    {
        kTickMs = 100,
        kWidth = 510,
        kHeight = 164,
        kMaxMessage = 2048, // bytes of the message shown
    };
    // The controls, in focus order.
    enum Control
    {
        kControlBreak = 0,
        kControlIgnore = 1,
        kControlExit = 2,
        kControlCheckBox = 3,
        kNumControls = 4,
    };
    struct Rect
    {
        int m_x, m_y, m_w, m_h;
    };

    AssertDialog(const char* caption, const char* message, SDL_Window* owner);
    ~AssertDialog();

    // Open, wait for an answer, close. -1 when the window cannot open.
    int Run();

    // The parts of Run, for the tests.
    bool Open();
    void Close();
    // Handles the events that arrive within `waitMs`; runs the pad tick when
    // kTickMs have passed since the last. False once answered.
    bool Pump(int waitMs);
    void HandleEvent(const SDL_Event& event);
    // One timer tick: the pad's answer, if any, ends the dialog.
    void Tick();
    void Repaint();
    void Press(Control control);

    int GetAnswer() const { return m_answer; } // -1 while open
    SDL_Window* GetWindow() const { return m_window; }
    static Rect GetControlRect(Control control);

private:
    char m_caption[128];
    char m_message[kMaxMessage];
    SDL_Window* m_owner;
    SDL_Window* m_window;
    TTF_Font* m_font;
    bool m_ttfStarted;
    bool m_checked;
    Control m_focus;
    int m_answer;
    uint32 m_lastTick;
    bool m_quitSeen;
};
} // namespace kiv
