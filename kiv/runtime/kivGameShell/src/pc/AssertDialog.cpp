#include "kivGameShell/AssertDialog.h"

#include "kivGameShell/ErrorReports.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivSys/DebugPrintf.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>

namespace kiv
{
namespace
{
const char kCheckBoxText[] = "Do not assert on this condition again.";
const char* const kButtonTexts[] = {"Break", "Ignore", "Exit"};

// Pixels of the window: twice the old dialog's units.
const AssertDialog::Rect kControlRects[AssertDialog::kNumControls] = {
    {14, 122, 146, 28},  // Break
    {178, 122, 144, 28}, // Ignore
    {340, 122, 156, 28}, // Exit
    {20, 88, 270, 20},   // check box
};
const AssertDialog::Rect kMessageRect = {74, 20, 422, 64};
const AssertDialog::Rect kMarkRect = {14, 18, 42, 40};

bool AssertDialogInside(const AssertDialog::Rect& r, int x, int y)
{
    return x >= r.m_x && x < r.m_x + r.m_w && y >= r.m_y && y < r.m_y + r.m_h;
}

void AssertDialogFill(SDL_Surface* s, const AssertDialog::Rect& r, Uint8 red, Uint8 green, Uint8 blue)
{
    const SDL_Rect at = {r.m_x, r.m_y, r.m_w, r.m_h};
    SDL_FillRect(s, &at, SDL_MapRGB(s->format, red, green, blue));
}

void AssertDialogFrame(SDL_Surface* s, const AssertDialog::Rect& r, Uint8 grey)
{
    AssertDialogFill(s, {r.m_x, r.m_y, r.m_w, 1}, grey, grey, grey);
    AssertDialogFill(s, {r.m_x, r.m_y + r.m_h - 1, r.m_w, 1}, grey, grey, grey);
    AssertDialogFill(s, {r.m_x, r.m_y, 1, r.m_h}, grey, grey, grey);
    AssertDialogFill(s, {r.m_x + r.m_w - 1, r.m_y, 1, r.m_h}, grey, grey, grey);
}

// Draws `text` inside `r` (cut to it), centred when asked, wrapped to its width.
void AssertDialogText(SDL_Surface* s, TTF_Font* font, const char* text, const AssertDialog::Rect& r, bool centred)
{
    if (!font || !text || !text[0])
        return;
    SDL_Surface* drawn = centred ? TTF_RenderUTF8_Blended(font, text, SDL_Color{0, 0, 0, 255})
                                 : TTF_RenderUTF8_Blended_Wrapped(font, text, SDL_Color{0, 0, 0, 255}, Uint32(r.m_w));
    if (!drawn)
        return;
    SDL_Rect from = {0, 0, SDL_min(drawn->w, r.m_w), SDL_min(drawn->h, r.m_h)};
    SDL_Rect to = {r.m_x, r.m_y, from.w, from.h};
    if (centred)
    {
        to.x += (r.m_w - from.w) / 2;
        to.y += (r.m_h - from.h) / 2;
    }
    SDL_BlitSurface(drawn, &from, s, &to);
    SDL_FreeSurface(drawn);
}
} // namespace

AssertDialog::AssertDialog(const char* caption, const char* message, SDL_Window* owner)
    : m_owner(owner), m_window(nullptr), m_font(nullptr), m_ttfStarted(false), m_checked(false),
      m_focus(kControlBreak), m_answer(-1), m_lastTick(0), m_quitSeen(false)
{
    std::snprintf(m_caption, sizeof(m_caption), "%s", caption ? caption : "");
    std::snprintf(m_message, sizeof(m_message), "%s", message ? message : "");
}

AssertDialog::~AssertDialog()
{
    Close();
}

AssertDialog::Rect AssertDialog::GetControlRect(Control control)
{
    return kControlRects[control];
}

bool AssertDialog::Open()
{
    Close();
    m_answer = -1;
    m_quitSeen = false;
    m_checked = false;
    m_focus = kControlBreak;
    if (!InitVideo())
        return false;
    if (!TTF_WasInit())
    {
        if (TTF_Init() == 0)
            m_ttfStarted = true;
        else
            DebugPrintf("[Assert] no text rendering: %s\n", TTF_GetError());
    }
    if (TTF_WasInit())
        m_font = TTF_OpenFont(KIV_LAUNCHER_FONT, 13);
    m_window = SDL_CreateWindow(m_caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                SDL_WINDOW_ALWAYS_ON_TOP);
    if (!m_window)
    {
        DebugPrintf("[Assert] the dialog cannot open: %s\n", SDL_GetError());
        Close();
        return false;
    }
    if (m_owner)
        SDL_SetWindowModalFor(m_window, m_owner);
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
    m_lastTick = SDL_GetTicks();
    Repaint();
    return true;
}

void AssertDialog::Close()
{
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_font)
        TTF_CloseFont(m_font);
    if (m_ttfStarted)
        TTF_Quit();
    m_window = nullptr;
    m_font = nullptr;
    m_ttfStarted = false;
}

void AssertDialog::Repaint()
{
    SDL_Surface* s = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
    if (!s)
        return;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 240, 240, 240));
    // The error mark: a red field with a white bar and dot.
    AssertDialogFill(s, kMarkRect, 200, 30, 30);
    AssertDialogFill(s, {kMarkRect.m_x + 18, kMarkRect.m_y + 6, 6, 18}, 255, 255, 255);
    AssertDialogFill(s, {kMarkRect.m_x + 18, kMarkRect.m_y + 28, 6, 6}, 255, 255, 255);
    AssertDialogText(s, m_font, m_message, kMessageRect, false);

    const Rect box = kControlRects[kControlCheckBox];
    const Rect tick = {box.m_x + 2, box.m_y + 3, 14, 14};
    AssertDialogFill(s, tick, 255, 255, 255);
    AssertDialogFrame(s, tick, 90);
    if (m_checked)
        AssertDialogFill(s, {tick.m_x + 3, tick.m_y + 3, 8, 8}, 0, 0, 0);
    AssertDialogText(s, m_font, kCheckBoxText, {box.m_x + 24, box.m_y, box.m_w - 24, box.m_h}, false);
    if (m_focus == kControlCheckBox)
        AssertDialogFrame(s, box, 0);

    for (int i = kControlBreak; i <= kControlExit; ++i)
    {
        const Rect& r = kControlRects[i];
        AssertDialogFill(s, r, 225, 225, 225);
        AssertDialogFrame(s, r, m_focus == i ? 0 : 150);
        if (m_focus == i)
            AssertDialogFrame(s, {r.m_x + 1, r.m_y + 1, r.m_w - 2, r.m_h - 2}, 0);
        AssertDialogText(s, m_font, kButtonTexts[i], r, true);
    }
    SDL_UpdateWindowSurface(m_window);
}

void AssertDialog::Press(Control control)
{
    switch (control)
    {
    case kControlBreak:
        m_answer = kAssertDialogBreak;
        break;
    case kControlIgnore:
        m_answer = m_checked ? kAssertDialogIgnoreAlways : kAssertDialogIgnore;
        break;
    case kControlExit:
        m_answer = kAssertDialogExit;
        break;
    case kControlCheckBox:
        m_checked = !m_checked;
        Repaint();
        break;
    default:
        break;
    }
}

void AssertDialog::HandleEvent(const SDL_Event& event)
{
    // Events of other windows (the game window) are not the dialog's: the
    // dialog is modal, so they are dropped.
    const uint32 id = m_window ? SDL_GetWindowID(m_window) : 0;
    switch (event.type)
    {
    case SDL_QUIT:
        // The program is asked to end: the assertion is let go, and the quit
        // goes back to the game's pump once the dialog has closed.
        m_quitSeen = true;
        Press(kControlIgnore);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id)
            break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            Press(kControlIgnore);
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN)
            Repaint();
        break;
    case SDL_KEYDOWN:
    {
        if (event.key.windowID != id)
            break;
        const bool back = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        switch (event.key.keysym.sym)
        {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            Press(m_focus == kControlCheckBox ? kControlBreak : m_focus);
            break;
        case SDLK_SPACE:
            Press(m_focus);
            break;
        case SDLK_ESCAPE:
            Press(kControlIgnore);
            break;
        case SDLK_TAB:
            m_focus = Control((m_focus + (back ? kNumControls - 1 : 1)) % kNumControls);
            Repaint();
            break;
        case SDLK_LEFT:
        case SDLK_UP:
            m_focus = Control((m_focus + kNumControls - 1) % kNumControls);
            Repaint();
            break;
        case SDLK_RIGHT:
        case SDLK_DOWN:
            m_focus = Control((m_focus + 1) % kNumControls);
            Repaint();
            break;
        default:
            break;
        }
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != id || event.button.button != SDL_BUTTON_LEFT)
            break;
        for (int i = 0; i < kNumControls; ++i)
        {
            if (AssertDialogInside(kControlRects[i], event.button.x, event.button.y))
            {
                m_focus = Control(i);
                Press(Control(i));
                Repaint();
                break;
            }
        }
        break;
    default:
        break;
    }
}

void AssertDialog::Tick()
{
    const int answer = GetWindowEventSink()->PollAssertAnswer();
    if (answer >= kAssertDialogBreak && answer <= kAssertDialogIgnoreAlways)
        m_answer = answer;
}

bool AssertDialog::Pump(int waitMs)
{
    SDL_Event event;
    if (m_answer < 0 && SDL_WaitEventTimeout(&event, waitMs))
    {
        HandleEvent(event);
        while (m_answer < 0 && SDL_PollEvent(&event))
            HandleEvent(event);
    }
    const uint32 now = SDL_GetTicks();
    if (m_answer < 0 && now - m_lastTick >= uint32(kTickMs))
    {
        m_lastTick = now;
        Tick();
    }
    return m_answer < 0;
}

int AssertDialog::Run()
{
    if (!Open())
        return -1;
    while (Pump(kTickMs))
    {
        if (IsExitRequested())
            Press(kControlIgnore); // Ctrl-C: the run ends cleanly
    }
    const int answer = m_answer;
    Close();
    if (m_quitSeen)
    {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return answer;
}
} // namespace kiv
