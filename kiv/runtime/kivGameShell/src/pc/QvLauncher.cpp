#include "kivGameShell/QvLauncher.h"

#include "kivGameShell/GameWindow.h"
#include "kivGameShell/PCGameShell.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivGameShell/ShellSettings.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/LocalizationTable.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "platform/HostPath.h"
#include "platform/PlatformClient.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace
{
// Product data: where the entries lead.
const char kExtrasFolder[] = "Extras";
const char kWebSite[] = "https://velmora.example/";
const char kSupportEurope[] = "https://velmora.example/support/eu";
const char kSupportAsia[] = "https://velmora.example/support/as";
const char kSupportNorthAmerica[] = "https://velmora.example/support/na";

void (*s_launcherOpenHook)(const char*) = nullptr;

struct ContinentBlock
{
    const char* m_continent;
    const char* m_countries; // two letters each, separated by spaces
};
// Searched in this order: the first block that lists a country wins.
const ContinentBlock kContinentBlocks[] = {
    {"AF", "AO BF BI BJ BW CD CF CG CI CM CV DJ DZ EG EH ER ET GA GH GM GN GQ GW KE KM LR LS LY MA MG ML MR MU MW "
           "MZ NA NE NG RE RW SC SD SH SL SN SO SS ST SZ TD TG TN TZ UG YT ZA ZM ZW"},
    {"AN", "AQ BV GS HM TF"},
    {"AS", "AE AF AM AZ BD BH BN BT CC CN CX CY GE HK ID IL IN IO IQ IR JO JP KG KH KP KR KW KZ LA LB LK MM MN MO "
           "MV MY NP OM PH PK PS QA RU SA SG SY TH TJ TL TM TR TW UZ VN XD XE XS YE"},
    {"EU", "AD AL AM AT AX AZ BA BE BG BY CH CY CZ DE DK EE ES FI FO FR GB GE GG GI GR HR HU IE IM IS IT JE KZ LI "
           "LT LU LV MC MD ME MK MT NL NO PL PT RO RS RU SE SI SJ SK SM TR UA VA"},
    {"NA", "AG AI AN AW BB BL BM BQ BS BZ CA CR CU CW DM DO GD GL GP GT HN HT JM KN KY LC MF MQ MS MX NI PA PM PR "
           "SV SX TC TT UM US VC VG VI"},
    {"OC", "AS AU CK FJ FM GU KI MH MP NC NF NR NU NZ PF PG PN PW SB TK TO TV UM VU WF WS XX"},
    {"SA", "AR BO BR CL CO EC FK GF GY PE PY SR UY VE"},
};

SDL_Surface* MakeFallbackBackground()
{
    // The picture is missing: a plain dark field of the size the layout expects.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 800, 450, 32, SDL_PIXELFORMAT_XRGB8888);
    if (s)
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 24, 28, 36));
    return s;
}

int LauncherFontPixels(float points)
{
    float hdpi = 0.0f, vdpi = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, &vdpi) != 0 || vdpi < 50.0f || vdpi > 400.0f)
        vdpi = 96.0f;
    return int(points * vdpi / 72.0f + 0.5f);
}
} // namespace

QvLauncher::QvLauncher()
    : m_window(nullptr), m_background(nullptr), m_buffer(nullptr), m_menuFont(nullptr), m_versionFont(nullptr),
      m_items(), m_numMenuItems(0), m_selected(0), m_state(kStateRunning), m_ttfStarted(false)
{
}

QvLauncher::~QvLauncher()
{
    Close();
}

void QvLauncher::AddMenuItem(int action, const char* text)
{
    KIV_ASSERT_MSG(m_numMenuItems < kMaxMenuItems, "m_NumMenuItems < 10");
    if (m_numMenuItems >= kMaxMenuItems)
        return;
    MenuItem& item = m_items[m_numMenuItems++];
    item.m_action = action;
    std::snprintf(item.m_text, sizeof(item.m_text), "%s", text ? text : "");
    item.m_left = item.m_top = item.m_right = item.m_bottom = 0;
}

bool QvLauncher::Open()
{
    Close();
    m_numMenuItems = 0;
    AddMenuItem(kActionPlay, kiv::LocalizationTable::GetFixedString(16));
    AddMenuItem(kActionSettings, kiv::LocalizationTable::GetFixedString(17));
    AddMenuItem(kActionExtras, kiv::LocalizationTable::GetFixedString(18));
    AddMenuItem(kActionWebSite, kiv::LocalizationTable::GetFixedString(20));
    AddMenuItem(kActionSupport, kiv::LocalizationTable::GetFixedString(19));
    AddMenuItem(kActionExit, kiv::LocalizationTable::GetFixedString(21));
    m_selected = 0;
    m_state = kStateRunning;

    if (!kiv::InitVideo())
        return false;
    if (!TTF_WasInit())
    {
        if (TTF_Init() != 0)
            kiv::DebugPrintf("[Launcher] no text rendering: %s\n", TTF_GetError());
        else
            m_ttfStarted = true;
    }
    if (TTF_WasInit())
    {
        m_menuFont = TTF_OpenFont(KIV_LAUNCHER_BOLD_FONT, LauncherFontPixels(12.0f));
        m_versionFont = TTF_OpenFont(KIV_LAUNCHER_FONT, LauncherFontPixels(10.0f));
        if (!m_menuFont || !m_versionFont)
            kiv::DebugPrintf("[Launcher] font missing: %s\n", TTF_GetError());
    }

    char gamePath[256];
    std::snprintf(gamePath, sizeof(gamePath), "%slauncher\\background.bmp", kiv::GetDataRoot());
    char hostPath[512];
    if (platform::ResolveGamePath(gamePath, hostPath, sizeof(hostPath)))
        m_background = SDL_LoadBMP(hostPath);
    KIV_ASSERT_MSG(m_background != nullptr, "m_Handle");
    if (!m_background)
    {
        kiv::DebugPrintf("[Launcher] background %s missing: a plain one is used\n", gamePath);
        m_background = MakeFallbackBackground();
        if (!m_background)
            return false;
    }

    SDL_Rect screen = {0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &screen);
    const int x = screen.x + (screen.w - m_background->w) / 2;
    const int y = screen.y + (screen.h - m_background->h) / 2;
    m_window = SDL_CreateWindow("Velmora", x, y, m_background->w, m_background->h, SDL_WINDOW_BORDERLESS);
    KIV_ASSERT_MSG(m_window != nullptr, "m_hWnd");
    if (!m_window)
        return false;
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
    m_buffer = SDL_CreateRGBSurfaceWithFormat(0, m_background->w, m_background->h, 32, SDL_PIXELFORMAT_XRGB8888);
    Repaint();
    return true;
}

void QvLauncher::Close()
{
    if (m_buffer)
        SDL_FreeSurface(m_buffer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_menuFont)
        TTF_CloseFont(m_menuFont);
    if (m_versionFont)
        TTF_CloseFont(m_versionFont);
    if (m_background)
        SDL_FreeSurface(m_background);
    if (m_ttfStarted)
        TTF_Quit();
    m_buffer = nullptr;
    m_window = nullptr;
    m_menuFont = m_versionFont = nullptr;
    m_background = nullptr;
    m_ttfStarted = false;
}

void QvLauncher::Repaint()
{
    if (!m_window || !m_buffer || !m_background)
        return;
    SDL_BlitSurface(m_background, nullptr, m_buffer, nullptr);
    int top = kMenuTop;
    for (int i = 0; i < m_numMenuItems; ++i)
    {
        MenuItem& item = m_items[i];
        const SDL_Color colour = i == m_selected ? SDL_Color{255, 255, 255, 255} : SDL_Color{95, 95, 95, 255};
        SDL_Surface* text = m_menuFont && item.m_text[0] ? TTF_RenderUTF8_Blended(m_menuFont, item.m_text, colour) : nullptr;
        const int w = text ? text->w : 0;
        const int h = text ? text->h : (m_menuFont ? TTF_FontHeight(m_menuFont) : 16);
        item.m_left = kMenuRight - w;
        item.m_top = top;
        item.m_right = kMenuRight;
        item.m_bottom = top + h;
        if (text)
        {
            SDL_Rect at = {item.m_left, item.m_top, w, h};
            SDL_BlitSurface(text, nullptr, m_buffer, &at);
            SDL_FreeSurface(text);
        }
        top = item.m_bottom + kMenuGap;
    }
    const char* version = kiv::GetVersionText();
    if (m_versionFont && version[0])
    {
        if (SDL_Surface* text = TTF_RenderUTF8_Blended(m_versionFont, version, SDL_Color{0, 0, 0, 255}))
        {
            SDL_Rect at = {kVersionX, kVersionY, text->w, text->h};
            SDL_BlitSurface(text, nullptr, m_buffer, &at);
            SDL_FreeSurface(text);
        }
    }
    if (SDL_Surface* surface = SDL_GetWindowSurface(m_window))
    {
        SDL_BlitSurface(m_buffer, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(m_window);
    }
}

void QvLauncher::Select(int index)
{
    if (index == m_selected)
        return;
    if (index < 0)
        index = m_numMenuItems - 1;
    else if (index >= m_numMenuItems)
        index = 0;
    m_selected = index;
    Repaint();
}

int QvLauncher::HitTest(int x, int y) const
{
    for (int i = 0; i < m_numMenuItems; ++i)
    {
        const MenuItem& item = m_items[i];
        if (x >= item.m_left && x < item.m_right && y >= item.m_top && y < item.m_bottom)
            return i;
    }
    return -1;
}

void QvLauncher::OpenTarget(const char* target)
{
    if (s_launcherOpenHook)
    {
        s_launcherOpenHook(target);
        return;
    }
    // Opening reports nothing when the system refuses.
    SDL_OpenURL(target);
}

void QvLauncher::RunAction(int index)
{
    if (index < 0 || index >= m_numMenuItems)
        return;
    switch (m_items[index].m_action)
    {
    case kActionPlay:
        m_state = kStateStart;
        break;
    case kActionSettings:
        if (kiv::PCGameShell* shell = kiv::GetPCGameShell())
        {
            if (kiv::RunGraphicsSettingsDialog(m_window, shell->deviceSettings))
                kiv::WriteDeviceSettings(shell->deviceSettings);
        }
        break;
    case kActionExtras:
    {
        char folder[600];
        char cwd[512];
        if (getcwd(cwd, sizeof(cwd)))
        {
            std::snprintf(folder, sizeof(folder), "file://%s/%s", cwd, kExtrasFolder);
            OpenTarget(folder);
        }
        break;
    }
    case kActionWebSite:
        OpenTarget(kWebSite);
        break;
    case kActionSupport:
    {
        const char* country = nullptr;
        const bool utils = platform::GetPlatformClient()->GetIPCountry(&country);
        KIV_ASSERT_MSG(utils, "SteamUtils()");
        OpenTarget(GetSupportPage(utils ? country : ""));
        break;
    }
    case kActionExit:
        m_state = kStateLeave;
        break;
    default:
        break;
    }
}

void QvLauncher::HandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        m_state = kStateLeave;
        break;
    case SDL_WINDOWEVENT:
        if (!m_window || event.window.windowID != SDL_GetWindowID(m_window))
            break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            m_state = kStateLeave;
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                 event.window.event == SDL_WINDOWEVENT_SHOWN)
            Repaint();
        break;
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym)
        {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            RunAction(m_selected);
            break;
        case SDLK_ESCAPE:
            m_state = kStateLeave;
            break;
        case SDLK_UP:
            Select(m_selected - 1);
            break;
        case SDLK_DOWN:
            Select(m_selected + 1);
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
    {
        const int hit = HitTest(event.motion.x, event.motion.y);
        if (hit >= 0)
            Select(hit);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
        {
            const int hit = HitTest(event.button.x, event.button.y);
            if (hit >= 0)
            {
                Select(hit);
                RunAction(hit);
            }
        }
        break;
    default:
        break;
    }
}

bool QvLauncher::Pump(int waitMs)
{
    SDL_Event event;
    if (m_state == kStateRunning && SDL_WaitEventTimeout(&event, waitMs))
    {
        HandleEvent(event);
        while (m_state == kStateRunning && SDL_PollEvent(&event))
            HandleEvent(event);
    }
    return m_state == kStateRunning;
}

bool QvLauncher::Run()
{
    if (!kiv::InitVideo())
        return true;
    if (kiv::IsHeadlessVideo())
    {
        kiv::DebugPrintf("[Launcher] no display to show the launcher on (%s video): starting the game\n",
                         kiv::GetVideoDriverName());
        return true;
    }
    if (!Open())
    {
        Close();
        return true; // a launcher that cannot open does not keep the player out
    }
    while (Pump(100) && !kiv::IsExitRequested())
    {
    }
    if (kiv::IsExitRequested())
        m_state = kStateLeave;
    const bool start = m_state == kStateStart;
    Close();
    return start;
}

const char* QvLauncher::GetContinent(const char* country)
{
    if (!country || std::strlen(country) != 2)
        return "";
    for (const ContinentBlock& block : kContinentBlocks)
    {
        for (const char* p = block.m_countries; p[0] && p[1]; p += (p[2] ? 3 : 2))
        {
            if (strncasecmp(p, country, 2) == 0)
                return block.m_continent;
        }
    }
    return "";
}

const char* QvLauncher::GetSupportPage(const char* country)
{
    const char* continent = GetContinent(country);
    if (std::strcmp(continent, "EU") == 0)
        return kSupportEurope;
    if (std::strcmp(continent, "AS") == 0)
        return kSupportAsia;
    return kSupportNorthAmerica;
}

void QvLauncher::SetOpenHook(void (*hook)(const char* target))
{
    s_launcherOpenHook = hook;
}
