#include "kivGameShell/QvLauncher.h"

#include "ShellTestSupport.h"
#include "kivFile/FileSystemStack.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivLocale/DataPaths.h"
#include "platform/PlatformClient.h"
#include "testsupport/AssertRecorder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_opened;

void RecordOpen(const char* target)
{
    g_opened.push_back(target);
}

// A platform client that runs and reports a chosen country.
class ScriptedClient : public platform::PlatformClient
{
public:
    bool Init() override { return true; }
    bool IsClientRunning() override { return true; }
    void RunCallbacks() override {}
    void RegisterCallback(platform::PlatformCallback*, int) override {}
    void UnregisterCallback(platform::PlatformCallback*) override {}
    bool GetCurrentGameLanguage(const char** out) override
    {
        *out = "german";
        return true;
    }
    bool GetIPCountry(const char** out) override
    {
        *out = m_country;
        return true;
    }
    void SetMiniDumpComment(const char*) override {}
    void WriteMiniDump(uint32_t, const void*, uint32_t) override {}
    void Shutdown() override {}
    const char* m_country = "RU";
};

SDL_Event KeyEvent(SDL_Keycode key)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event MouseEvent(Uint32 type, int x, int y)
{
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        e.motion.x = x;
        e.motion.y = y;
    }
    else
    {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

class LauncherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.reset(new kiv::test::ShellGameFolder());
        ASSERT_TRUE(kiv::SetPlatformConfig("PC-W", false));
        ASSERT_TRUE(kiv::InitVideo());
        QvLauncher::SetOpenHook(&RecordOpen);
        g_opened.clear();
        platform::SetPlatformClient(&m_client);
        ASSERT_TRUE(m_launcher.Open());
    }
    void TearDown() override
    {
        m_launcher.Close();
        platform::SetPlatformClient(nullptr);
        QvLauncher::SetOpenHook(nullptr);
        kiv::ShutdownVideo();
        m_folder.reset();
    }
    // The centre of entry `index`'s rectangle.
    void Centre(int index, int* x, int* y) const
    {
        const QvLauncher::MenuItem& item = m_launcher.GetMenuItem(index);
        *x = (item.m_left + item.m_right) / 2;
        *y = (item.m_top + item.m_bottom) / 2;
    }

    std::unique_ptr<kiv::test::ShellGameFolder> m_folder;
    ScriptedClient m_client;
    QvLauncher m_launcher;
};

TEST_F(LauncherTest, KeysMoveTheSelectionAndRunEntries)
{
    struct Case
    {
        const char* m_name;
        std::vector<SDL_Keycode> m_keys;
        int m_selected;
        int m_state;
        size_t m_opened;
    } kCases[] = {
        {"up on the first wraps to exit", {SDLK_UP}, 5, QvLauncher::kStateRunning, 0},
        {"down on the last wraps to play", {SDLK_UP, SDLK_DOWN}, 0, QvLauncher::kStateRunning, 0},
        {"enter on play starts", {SDLK_RETURN}, 0, QvLauncher::kStateStart, 0},
        {"escape leaves", {SDLK_DOWN, SDLK_ESCAPE}, 1, QvLauncher::kStateLeave, 0},
        {"enter on exit leaves", {SDLK_UP, SDLK_RETURN}, 5, QvLauncher::kStateLeave, 0},
        {"web site opens and stays", {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, 3, QvLauncher::kStateRunning, 1},
        {"settings without a dialog stays", {SDLK_DOWN, SDLK_KP_ENTER}, 1, QvLauncher::kStateRunning, 0},
        {"other keys do nothing", {SDLK_a, SDLK_F1}, 0, QvLauncher::kStateRunning, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        ASSERT_TRUE(m_launcher.Open());
        g_opened.clear();
        for (SDL_Keycode key : c.m_keys)
            m_launcher.HandleEvent(KeyEvent(key));
        EXPECT_EQ(c.m_selected, m_launcher.GetSelected());
        EXPECT_EQ(c.m_state, m_launcher.GetState());
        EXPECT_EQ(c.m_opened, g_opened.size());
    }
}

TEST_F(LauncherTest, MouseSelectsAndRunsTheEntryUnderIt)
{
    int x = 0, y = 0;
    m_launcher.HandleEvent(MouseEvent(SDL_MOUSEMOTION, 5, 5)); // outside every entry
    EXPECT_EQ(0, m_launcher.GetSelected());
    m_launcher.HandleEvent(MouseEvent(SDL_MOUSEBUTTONUP, 5, 5));
    EXPECT_EQ(QvLauncher::kStateRunning, m_launcher.GetState());
    Centre(4, &x, &y);
    m_launcher.HandleEvent(MouseEvent(SDL_MOUSEMOTION, x, y));
    EXPECT_EQ(4, m_launcher.GetSelected());
    EXPECT_TRUE(g_opened.empty());
    m_launcher.HandleEvent(MouseEvent(SDL_MOUSEBUTTONUP, x, y)); // support: Russia goes to the Asian page
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(QvLauncher::GetSupportPage("JP"), g_opened[0]);
    Centre(0, &x, &y);
    m_launcher.HandleEvent(MouseEvent(SDL_MOUSEBUTTONUP, x, y));
    EXPECT_EQ(0, m_launcher.GetSelected());
    EXPECT_EQ(QvLauncher::kStateStart, m_launcher.GetState());

    // Entries are right-aligned to x 730, the first at y 183, 2 pixels apart.
    for (int i = 0; i < m_launcher.GetNumMenuItems(); ++i)
    {
        const QvLauncher::MenuItem& item = m_launcher.GetMenuItem(i);
        EXPECT_EQ(730, item.m_right);
        EXPECT_EQ(i == 0 ? 183 : m_launcher.GetMenuItem(i - 1).m_bottom + 2, item.m_top);
        EXPECT_GT(item.m_right - item.m_left, 10) << "text drawn";
    }
}

TEST_F(LauncherTest, ClosingTheWindowLeavesAndPumpStops)
{
    SDL_Event close = {};
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
    EXPECT_FALSE(m_launcher.Pump(100));
    EXPECT_EQ(QvLauncher::kStateLeave, m_launcher.GetState());
}

TEST(LauncherCountryTest, CountriesMapToTheFirstContinentListed)
{
    struct Case
    {
        const char* m_country;
        const char* m_continent;
    } kCases[] = {
        {"RU", "AS"}, {"ru", "AS"}, {"TR", "AS"}, {"AM", "AS"}, {"UM", "NA"}, {"DE", "EU"}, {"us", "NA"},
        {"BR", "SA"}, {"AU", "OC"}, {"AQ", "AN"}, {"ZW", "AF"}, {"XX", "OC"}, {"QQ", ""},  {"", ""},
        {"DEU", ""},  {"A", ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_country);
        EXPECT_STREQ(c.m_continent, QvLauncher::GetContinent(c.m_country));
    }
    EXPECT_STREQ("", QvLauncher::GetContinent(nullptr));
    EXPECT_STRNE(QvLauncher::GetSupportPage("FR"), QvLauncher::GetSupportPage("JP"));
    EXPECT_STREQ(QvLauncher::GetSupportPage("US"), QvLauncher::GetSupportPage("QQ"));
}

TEST(LauncherHeadlessTest, NobodyCanAnswerSoTheGameStarts)
{
    kiv::test::ShellGameFolder folder;
    ASSERT_TRUE(kiv::InitVideo());
    ASSERT_TRUE(kiv::IsHeadlessVideo());
    QvLauncher launcher;
    EXPECT_TRUE(launcher.Run());
    EXPECT_EQ(nullptr, launcher.GetWindow());
    kiv::ShutdownVideo();
}
} // namespace
