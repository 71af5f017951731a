#pragma once
// QvLauncher: the small borderless window shown before the game window on an
// ordinary start: the background picture "<data root>launcher\background.bmp"
// and a vertical menu of six entries (play, graphics settings, extra content,
// web site, support, exit), drawn with SDL_ttf in DejaVu Sans. It runs its own
// event loop and answers whether the game shall start.
//
// Keyboard: Enter runs the selected entry, Escape leaves, Up/Down move the
// selection (wrapping). Mouse: moving selects the entry under the cursor, a
// left-button release runs it. Closing the window leaves.
//
// With a headless video driver nobody can answer it: Run then starts the game
// at once and logs one line. Main thread, before the game window exists.

#include "kivSys/Types.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

class QvLauncher
{
public:
    enum
    {
        kStateRunning = 1,
        kStateStart = 2,
        kStateLeave = 3,
        kMaxMenuItems = 10,
        kMenuRight = 730,   // entries are right-aligned to this x
        kMenuTop = 183,     // top of the first entry
        kMenuGap = 2,       // pixels between entries
        kVersionX = 720,    // top-left corner of the version text
        kVersionY = 425,
    };

    enum Action
    {
        kActionPlay = 0,
        kActionSettings = 1,
        kActionExtras = 2,
        kActionWebSite = 3,
        kActionSupport = 4,
        kActionExit = 5,
    };

    struct MenuItem
    {
        int m_action;
        char m_text[128 * 4]; // 128 characters of UTF-8
        int m_left, m_top, m_right, m_bottom; // hit rectangle from the last repaint
    };

    QvLauncher();
    ~QvLauncher();

    // The whole launcher: open, loop until an entry or the window ends it,
    // close. True when the game shall start.
    bool Run();

    // The parts of Run, for the tests.
    bool Open();
    void Close();
    // Handles the waiting events (waits up to `waitMs` for the first); false
    // once the state is no longer running.
    bool Pump(int waitMs);
    void HandleEvent(const SDL_Event& event);
    void Repaint();
    void Select(int index);
    void RunAction(int index);

    int GetState() const { return m_state; }
    int GetSelected() const { return m_selected; }
    int GetNumMenuItems() const { return m_numMenuItems; }
    const MenuItem& GetMenuItem(int index) const { return m_items[index]; }
    SDL_Window* GetWindow() const { return m_window; }
    // The entry whose rectangle holds (x, y), or -1.
    int HitTest(int x, int y) const;

    // "AF", "AN", "AS", "EU", "NA", "OC", "SA" for an ISO 3166 code (any case);
    // "" when the table lacks it. Countries on two continents take the first.
    static const char* GetContinent(const char* country);
    // The support page for a country: European, Asian, else North American.
    static const char* GetSupportPage(const char* country);
    // Tests see what would be opened instead of the system opening it.
    static void SetOpenHook(void (*hook)(const char* target));

private:
    void AddMenuItem(int action, const char* text);
    void OpenTarget(const char* target);

    SDL_Window* m_window;
    SDL_Surface* m_background;
    SDL_Surface* m_buffer;
    TTF_Font* m_menuFont;
    TTF_Font* m_versionFont;
    MenuItem m_items[kMaxMenuItems];
    int m_numMenuItems;
    int m_selected;
    int m_state;
    bool m_ttfStarted;
};
