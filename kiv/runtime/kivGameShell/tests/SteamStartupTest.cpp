#include "kivGameShell/SteamStartup.h"

#include "kivSys/PauseQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace
{
int g_suspends = 0;
int g_resumes = 0;

// A platform client that runs and delivers queued notifications.
class ScriptedPlatformClient : public platform::PlatformClient
{
public:
    bool Init() override { return true; }
    bool IsClientRunning() override { return true; }
    void RunCallbacks() override
    {
        for (uint8 shown : m_queued)
        {
            if (m_callback)
                m_callback->Run(&shown, 1);
        }
        m_queued.clear();
    }
    void RegisterCallback(platform::PlatformCallback* callback, int id) override
    {
        EXPECT_EQ(331, id);
        m_callback = callback;
    }
    void UnregisterCallback(platform::PlatformCallback* callback) override
    {
        EXPECT_EQ(m_callback, callback);
        m_callback = nullptr;
    }
    bool GetCurrentGameLanguage(const char** out) override
    {
        *out = "koreana";
        return true;
    }
    bool GetIPCountry(const char**) override { return false; }
    void SetMiniDumpComment(const char*) override {}
    void WriteMiniDump(uint32_t, const void*, uint32_t) override {}
    void Shutdown() override { ++m_shutdowns; }

    platform::PlatformCallback* m_callback = nullptr;
    std::vector<uint8> m_queued;
    int m_shutdowns = 0;
};

TEST(SteamStartupTest, TheOverlayPausesOnceAndResumesInput)
{
    ScriptedPlatformClient client;
    platform::SetPlatformClient(&client);
    SetOverlayInputHooks([] { ++g_suspends; }, [] { ++g_resumes; });
    PauseQueue::Create();
    ASSERT_TRUE(StartSteam());
    EXPECT_TRUE(IsSteamAvailable());
    ASSERT_NE(nullptr, client.m_callback);
    client.m_queued = {1};
    RunSteamCallbacks();
    EXPECT_TRUE(GetSteamOverlayListener()->IsOverlayActive());
    EXPECT_EQ(1, g_suspends);
    EXPECT_EQ(1u, PauseQueue::Get()->GetNumRequests());
    PauseQueue::Get()->Update();
    EXPECT_TRUE(PauseQueue::Get()->IsPaused());
    client.m_queued = {0};
    RunSteamCallbacks();
    EXPECT_FALSE(GetSteamOverlayListener()->IsOverlayActive());
    EXPECT_EQ(1, g_resumes);
    EXPECT_EQ(0u, PauseQueue::Get()->GetNumRequests());
    PauseQueue::Get()->Update();
    EXPECT_FALSE(PauseQueue::Get()->IsPaused());
    EXPECT_EQ(1, g_suspends); // exactly once each
    PauseQueue::Destroy(); // the game's shut-down ends the queue before the client goes
    ShutdownSteam();
    EXPECT_EQ(nullptr, client.m_callback);
    EXPECT_EQ(1, client.m_shutdowns);
    EXPECT_FALSE(IsSteamAvailable());
    SetOverlayInputHooks(nullptr, nullptr);
    platform::SetPlatformClient(nullptr);
}

TEST(SteamStartupTest, WithoutTheClientTheGameGoesOn)
{
    EXPECT_FALSE(StartSteam());
    EXPECT_FALSE(IsSteamAvailable());
    RunSteamCallbacks(); // nothing to run
    ShutdownSteam();
    struct Case
    {
        const char* m_name;
        int32 m_id;
    } kCases[] = {{"english", 0}, {"GERMAN", 2}, {"brazilian", 6}, {"koreana", 14}, {"tchinese", 15},
                  {"korean", 0},  {"klingon", 0}, {"", 0},         {nullptr, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name ? c.m_name : "null");
        EXPECT_EQ(c.m_id, LanguageFromSteamName(c.m_name));
    }
}
} // namespace
} // namespace kiv
