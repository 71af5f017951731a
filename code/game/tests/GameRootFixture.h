#pragma once
// The game root's test fixture: the managers the start-up makes (pause queue,
// menus, notifications, save manager in a temporary folder, save and load
// requests, users, network) up for each test and gone after it, the game
// tracker and the main state machine back at their start, no players, and
// scripted input answers.

#include "GameFlow.h"
#include "GameInput.h"
#include "GameOptions.h"
#include "GameSaveData.h"
#include "GameTracker.h"
#include "GameloopModes.h"
#include "MainTracker.h"
#include "MainTrackerStates.h"
#include "SaveLoad/SaveLoad.h"
#include "TimeDilation.h"
#include "UserManagement/UserManager.h"
#include "network/NetManager.h"
#include "player/PlayerManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"
#include "zk8save/SaveManager.h"

#include "kivSys/PauseQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace gameroottest
{
// Input answers set by the test: held and pressed actions per player, pads.
class ScriptedInput : public GameInput::IGameInputForTests
{
public:
    bool ActionState(kiv::int32 player, kiv::int32 action) override
    {
        return m_held.count(Key(player, action)) != 0;
    }
    bool ActionPressed(kiv::int32 player, kiv::int32 action) override
    {
        return m_pressed.count(Key(player, action)) != 0;
    }
    bool PadConnected(kiv::int32 pad) override { return pad >= 0 && pad < 4 && m_pads[pad]; }
    float PadAxis(kiv::int32 axis) override { return axis == 8 ? m_leftTrigger : 0.0f; }

    void Hold(kiv::int32 player, kiv::int32 action) { m_held.insert(Key(player, action)); }
    void Release(kiv::int32 player, kiv::int32 action) { m_held.erase(Key(player, action)); }
    void Press(kiv::int32 player, kiv::int32 action) { m_pressed.insert(Key(player, action)); }
    void ClearPresses() { m_pressed.clear(); }

    bool m_pads[4] = {};
    float m_leftTrigger = 0.0f;

private:
    static long long Key(kiv::int32 player, kiv::int32 action) { return (long long)player * 100000 + action; }
    std::set<long long> m_held;
    std::set<long long> m_pressed;
};

class GameRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/kiv_gameroot_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_folder = folder;
        GAMELOOP_ResetTracker(&gameTrackerX);
        TimeDilation::GetInstance()->Reset();
        SaveData::ResetOwnBlock();
        kiv::PauseQueue::Create();
        GAMELOOP_InstallPauseListener();
        GAMELOOP_ResetPadStates();
        NotificationDisplayManager::Create();
        UiMenuStateManager::Create();
        UserManager::Create();
        NetManager::Create();
        SaveManager::Create()->SetSaveFolder(m_folder.c_str());
        SaveLoad::Init();
        SaveLoad::Get()->RegisterSaveFileTypes();
        GameFlow::ResetForTests();
        MainTracker::Get().ResetForStartup();
        MainTracker::StateMainMenu::ResetShownOnce();
        MainTracker::Get().GetMainMenuState().ClearStartupSequence();
        PlayerManager::Get()->ReleasePlayers();
        GameInput::SetTestInput(&m_input);
        g_goToMainMenu = false;
    }

    void TearDown() override
    {
        GameInput::SetTestInput(nullptr);
        MainTracker::SetChangeObserver(nullptr);
        MainTracker::Get().ResetForStartup();
        PlayerManager::Get()->ReleasePlayers();
        SaveLoad::Shutdown();
        SaveManager::Destroy();
        NetManager::Release();
        UserManager::Release();
        UiMenuStateManager::Destroy();
        NotificationDisplayManager::Destroy();
        GAMELOOP_RemovePauseListener();
        kiv::PauseQueue::Destroy();
        GameFlow::ResetForTests();
        GAMELOOP_ResetTracker(&gameTrackerX);
        TimeDilation::GetInstance()->Reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    ScriptedInput m_input;
    std::string m_folder;
};
} // namespace gameroottest
