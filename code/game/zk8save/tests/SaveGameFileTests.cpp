// Save files through the save manager: whole images written atomically, read
// back whole, and a save cut off by the death of the process in the middle of
// writing leaves the previous save whole.
#include "zk8save/SaveManager.h"

#include "kivSave/SaveInfo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class SaveGameFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kiv_savegame_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_folder = tmpl;
        SaveManager::Create()->SetSaveFolder(m_folder.c_str());
        m_info = kiv::SaveInfo::Create();
        ASSERT_NE(nullptr, m_info);
    }
    void TearDown() override
    {
        kiv::SaveInfo::Destroy(m_info);
        SaveManager::Destroy();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // A valid image whose map block is filled with `fill`.
    std::vector<kiv::uint8> MakeImage(kiv::uint8 fill)
    {
        m_info->Clear();
        kiv::SavedBlock* g = m_info->AllocBlock(kiv::SAVED_ID_GAME_SPECIFIC, kiv::GameSpecificBlock::kBytes);
        const kiv::uint16 version = kiv::GameSpecificBlock::kSaveVersion;
        std::memcpy(reinterpret_cast<kiv::uint8*>(g) + kiv::GameSpecificBlock::kVersion, &version, 2);
        kiv::SavedBlock* map = m_info->AllocBlock(kiv::SAVED_ID_MAP, 400000);
        std::memset(reinterpret_cast<kiv::uint8*>(map) + 8, fill, 400000 - 8);
        std::vector<kiv::uint8> image(kiv::SaveInfo::kImageBytes);
        std::memcpy(image.data(), m_info->GetImage(), image.size());
        return image;
    }

    std::string m_folder;
    kiv::SaveInfo* m_info = nullptr;
};
} // namespace

TEST_F(SaveGameFileTest, ImageAndSummaryRoundTrip)
{
    const std::vector<kiv::uint8> image = MakeImage(0x11);
    kiv::SaveProgressData progress = {};
    progress.playTimeSeconds = 5000;
    progress.completion = 42.5f;
    ASSERT_TRUE(kiv::ISaveGameStore::Get()->WriteGameSave(2, image.data(), kiv::uint32(image.size()), progress));
    std::vector<kiv::uint8> back(image.size());
    kiv::SaveProgressData progressBack = {};
    ASSERT_TRUE(SaveManager::Get()->ReadGameSave(2, back.data(), kiv::uint32(back.size()), &progressBack));
    EXPECT_EQ(image, back);
    EXPECT_EQ(5000u, progressBack.playTimeSeconds);
    EXPECT_FLOAT_EQ(42.5f, progressBack.completion);
    EXPECT_FALSE(SaveManager::Get()->ReadGameSave(1, back.data(), kiv::uint32(back.size()), nullptr));
    EXPECT_FALSE(SaveManager::Get()->WriteGameSave(4, image.data(), kiv::uint32(image.size()), progress));
}

TEST_F(SaveGameFileTest, AFileOfAnotherSizeIsRefusedAndNothingIsCopied)
{
    const kiv::uint8 junk[100] = {1, 2, 3};
    ASSERT_TRUE(SaveManager::Get()->WriteFile(SaveManager::GameArea(), "save1.dat", junk, sizeof(junk)));
    std::vector<kiv::uint8> back(kiv::SaveInfo::kImageBytes, 0xEE);
    EXPECT_FALSE(SaveManager::Get()->ReadGameSave(1, back.data(), kiv::uint32(back.size()), nullptr));
    EXPECT_EQ(0xEE, back[0]);
}

TEST_F(SaveGameFileTest, AProcessKilledInTheMiddleOfASaveLeavesThePreviousSaveWhole)
{
    const std::vector<kiv::uint8> previous = MakeImage(0x22);
    kiv::SaveProgressData progress = {};
    ASSERT_TRUE(SaveManager::Get()->WriteGameSave(1, previous.data(), kiv::uint32(previous.size()), progress));
    const std::vector<kiv::uint8> next = MakeImage(0x33);

    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        // The kernel kills the process with SIGXFSZ as soon as a write goes
        // past 256 KB: half-way through the new save's temporary file.
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        rlimit fileLimit = {256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &fileLimit);
        signal(SIGXFSZ, SIG_DFL);
        SaveManager::Get()->WriteGameSave(1, next.data(), kiv::uint32(next.size()), progress);
        _exit(3); // not killed: the test fails below
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(SIGXFSZ, WTERMSIG(status));

    std::vector<kiv::uint8> back(kiv::SaveInfo::kImageBytes);
    ASSERT_TRUE(SaveManager::Get()->ReadGameSave(1, back.data(), kiv::uint32(back.size()), nullptr));
    EXPECT_EQ(previous, back);
    char reason[kiv::SaveInfo::kReasonBytes];
    EXPECT_TRUE(kiv::SaveInfo::CheckImage(back.data(), kiv::uint32(back.size()), reason, sizeof(reason))) << reason;
    kiv::SaveInfo* loaded = kiv::SaveInfo::Create();
    EXPECT_TRUE(loaded->LoadImage(back.data(), kiv::uint32(back.size())));
    kiv::SaveInfo::Destroy(loaded);

    // The next save goes through and replaces it.
    ASSERT_TRUE(SaveManager::Get()->WriteGameSave(1, next.data(), kiv::uint32(next.size()), progress));
    ASSERT_TRUE(SaveManager::Get()->ReadGameSave(1, back.data(), kiv::uint32(back.size()), nullptr));
    EXPECT_EQ(next, back);
}
