// The save and load request queue: one action with the save manager at a
// time, failures reported once, save info loads notifying the menus once, and
// the save file kinds' names on disk (screenshot files through a round trip).
#include "GameRootFixture.h"

#include "GameTestAsserts.h"

#include "kivSave/SaveProgressData.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
using gameroottest::GameRootTest;

class SaveLoadTest : public GameRootTest
{
protected:
    void SetUp() override
    {
        GameRootTest::SetUp();
        GameOptions::GoToMainMenu().Set(true); // saves are made only with the menus on
    }
    void TearDown() override
    {
        GameOptions::GoToMainMenu().Set(false);
        GameRootTest::TearDown();
    }
    // One frame: the requests, then the save manager's work.
    void Frame()
    {
        SaveLoad::Get()->Process();
        SaveManager::Get()->Update();
    }
    bool FileExists(const char* name) const { return std::filesystem::exists(m_folder + "/game/" + name); }
};

TEST_F(SaveLoadTest, TwoSaveRequestsInOneFrameAreDispatchedOneAfterTheOther)
{
    SaveLoad* requests = SaveLoad::Get();
    requests->RequestSaveProfile();
    requests->RequestSaveProfile();
    EXPECT_EQ(2u, requests->GetQueueLength());
    requests->Process(); // the first goes to the save manager
    EXPECT_TRUE(requests->IsSaveProfilePending());
    EXPECT_EQ(SaveManager::kStatusSaving, SaveManager::Get()->GetStatus());
    requests->Process(); // busy: nothing moves
    EXPECT_EQ(2u, requests->GetQueueLength());
    SaveManager::Get()->Update(); // the first is written
    EXPECT_TRUE(FileExists("profile.pro"));
    requests->Process(); // removed; the second dispatched
    EXPECT_EQ(1u, requests->GetQueueLength());
    EXPECT_TRUE(requests->IsActionInProgress());
    Frame();
    Frame();
    EXPECT_EQ(0u, requests->GetQueueLength());
    EXPECT_EQ(0, requests->GetCurrentAction());
}

TEST_F(SaveLoadTest, SavesAreSuppressedWhileBlockedOrWithoutTheMainMenu)
{
    SaveLoad* requests = SaveLoad::Get();
    requests->SetSavesBlocked(true);
    requests->RequestSaveGame(false);
    requests->RequestSaveProfile();
    EXPECT_EQ(0u, requests->GetQueueLength());
    requests->ClearFlags();
    GameOptions::GoToMainMenu().Set(false);
    requests->RequestSaveGame(false);
    EXPECT_EQ(0u, requests->GetQueueLength());
    // Loads are never refused.
    EXPECT_TRUE(requests->RequestLoadGame(2));
    EXPECT_EQ(1u, requests->GetQueueLength());
}

TEST_F(SaveLoadTest, AFailedGameLoadShowsTheCorruptedMessageOnceAndIsDroppedAtTheNextReady)
{
    SaveLoad* requests = SaveLoad::Get();
    requests->RequestLoadGame(2); // no such file
    Frame();                      // dispatched, then failed
    EXPECT_EQ(SaveManager::kStatusFailure, SaveManager::Get()->GetStatus());
    requests->Process(); // failure: reported, status back to Ready
    EXPECT_TRUE(requests->IsGameSaveCorrupted());
    EXPECT_EQ(1u, NotificationDisplayManager::Get()->GetNumMessages());
    EXPECT_EQ(1u, requests->GetQueueLength());
    requests->Process(); // Ready: the failed action goes
    EXPECT_EQ(0u, requests->GetQueueLength());
    EXPECT_EQ(1u, NotificationDisplayManager::Get()->GetNumMessages());
}

TEST_F(SaveLoadTest, SaveInfoLoadsNotifyTheMenuOnceWhenTheLastIsDone)
{
    SaveLoad* requests = SaveLoad::Get();
    UiMenuStateManager* menus = UiMenuStateManager::Get();
    // No save file: nothing queued, the menu told at once.
    requests->RequestLoadSaveInfo();
    EXPECT_EQ(0u, requests->GetQueueLength());
    EXPECT_EQ(1u, menus->GetAcceptCount());
    // Three save files: three loads, one notification after the last.
    for (int slot = 1; slot <= 3; ++slot)
    {
        requests->QueueAction(SaveLoad::kActionSaveGame, slot, false, true);
        Frame();
        Frame();
    }
    requests->Process();
    ASSERT_EQ(0u, requests->GetQueueLength());
    requests->RequestLoadSaveInfo();
    EXPECT_EQ(3u, requests->GetQueueLength());
    for (int i = 0; i < 12 && requests->GetQueueLength() > 0; ++i)
        Frame();
    EXPECT_EQ(0u, requests->GetQueueLength());
    EXPECT_EQ(2u, menus->GetAcceptCount());
}

TEST_F(SaveLoadTest, BadFileValuesAreReportedAndChangeNothing)
{
    kiv::test::ScopedAssertRecorder asserts;
    SaveLoad::Get()->RequestCreateNewFile(4);
    EXPECT_ASSERTED(asserts, "Unhandled SaveFileEnum [4] in SaveLoad::RequestCreateNewFile");
    const kiv::SaveProgressData* record = GetSaveProgressDataForFile(9);
    ASSERT_NE(nullptr, record);
    kiv::uint16 year;
    std::memcpy(&year, record->dateTime + 8, 2);
    EXPECT_EQ(1601, year);
    EXPECT_ASSERTED(asserts, "GetSaveProgressDataForFile called with bad file enum! (9)");
}

TEST_F(SaveLoadTest, TestLoadNewestOfAProfileOnlyLogs)
{
    kiv::test::ScopedTraceCapture trace;
    GameOptions::LoadFileType().Set(2);
    SaveLoad::TestLoadNewestFile();
    GameOptions::LoadFileType().Set(0);
    EXPECT_NE(std::string::npos, trace.Text().find("TestLoadNewest not supported for profile files"));
    EXPECT_EQ(0u, SaveLoad::Get()->GetQueueLength());
}

// Screenshot files through the save manager: "Screenshot%03d.ss", written
// atomically from the screenshot buffer and read back whole.
TEST_F(SaveLoadTest, ScreenshotFilesSurviveARoundTrip)
{
    SaveManager* saves = SaveManager::Get();
    kiv::uint32 capacity = 0;
    kiv::uint8* buffer = saves->GetRequestBuffer(SaveManager::kKindScreenshot, &capacity);
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(0x80000u, capacity);
    std::vector<kiv::uint8> picture(70000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = kiv::uint8(i * 31 + 7);
    std::memcpy(buffer, picture.data(), picture.size());
    saves->SetRequestBufferUsed(SaveManager::kKindScreenshot, kiv::uint32(picture.size()));
    saves->SaveGame(12, SaveManager::kKindScreenshot, false, true);
    saves->Update();
    ASSERT_EQ(SaveManager::kStatusReady, saves->GetStatus());
    EXPECT_TRUE(FileExists("Screenshot012.ss"));
    EXPECT_FALSE(FileExists("Screenshot012.ss.tmp"));

    std::memset(buffer, 0, capacity);
    saves->LoadGame(12, SaveManager::kKindScreenshot);
    saves->Update();
    ASSERT_EQ(SaveManager::kStatusReady, saves->GetStatus());
    EXPECT_EQ(0, std::memcmp(buffer, picture.data(), picture.size()));

    // A file of another kind's size that does not fit is refused whole.
    std::ofstream big(m_folder + "/game/Screenshot013.ss", std::ios::binary);
    std::vector<char> tooLarge(0x80001, 'x');
    big.write(tooLarge.data(), std::streamsize(tooLarge.size()));
    big.close();
    saves->LoadGame(13, SaveManager::kKindScreenshot);
    saves->Update();
    EXPECT_EQ(SaveManager::kStatusFailure, saves->GetStatus());
    EXPECT_EQ(0, std::memcmp(buffer, picture.data(), picture.size()));
}

TEST_F(SaveLoadTest, FileNamesOfTheKinds)
{
    const SaveManager* saves = SaveManager::Get();
    char name[64];
    ASSERT_TRUE(saves->FormFileName(SaveManager::kKindGame, 2, name, sizeof(name)));
    EXPECT_STREQ("savegame02.sav", name);
    ASSERT_TRUE(saves->FormFileName(SaveManager::kKindScreenshot, 7, name, sizeof(name)));
    EXPECT_STREQ("Screenshot007.ss", name);
    ASSERT_TRUE(saves->FormFileName(SaveManager::kKindProfile, 0, name, sizeof(name)));
    EXPECT_STREQ("profile.pro", name);
    EXPECT_FALSE(saves->FormFileName(SaveManager::kKindGame, 10, name, sizeof(name)));
    EXPECT_FALSE(saves->FormFileName(SaveManager::kKindProfile, 1, name, sizeof(name)));
}
} // namespace
