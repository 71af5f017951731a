#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A fresh folder per test, removed afterwards.
class SettingsStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kivstoreXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
        m_path = m_folder + "/cfg/velmora/settings.txt";
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    void WriteFile(const std::string& text)
    {
        mkdir((m_folder + "/cfg").c_str(), 0700);
        mkdir((m_folder + "/cfg/velmora").c_str(), 0700);
        std::ofstream(m_path, std::ios::binary) << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_folder;
    std::string m_path;
};

const char kGraphics[] = "SOFTWARE\\Ostrand\\Velmora\\Graphics";

TEST_F(SettingsStoreTest, ValuesSurviveASaveAndLoadRoundTrip)
{
    platform::SettingsStore store(m_path.c_str());
    EXPECT_EQ(platform::SettingsStore::kLoadMissing, store.Load());
    const uint8_t blob[] = {0, 1, 0xFF, '\n', '='};
    store.SetInt(kGraphics, "Fullscreen", 1);
    store.SetInt(kGraphics, "AspectRatio", -17778);
    store.SetString(kGraphics, "Adapter", "line one\nback\\slash=[x]");
    store.SetBinary(kGraphics, "WindowPlacement", blob, sizeof(blob));
    store.SetInt("SOFTWARE\\Ostrand\\Velmora\\Controls", "Jump", 57);
    std::string error;
    ASSERT_TRUE(store.Save(&error)) << error; // creates the missing folders

    platform::SettingsStore again(m_path.c_str());
    ASSERT_EQ(platform::SettingsStore::kLoadOk, again.Load(&error)) << error;
    int32_t value = 0;
    EXPECT_TRUE(again.GetInt(kGraphics, "Fullscreen", &value));
    EXPECT_EQ(1, value);
    EXPECT_TRUE(again.GetInt(kGraphics, "AspectRatio", &value));
    EXPECT_EQ(-17778, value);
    std::string text;
    EXPECT_TRUE(again.GetString(kGraphics, "Adapter", &text));
    EXPECT_EQ("line one\nback\\slash=[x]", text);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(again.GetBinary(kGraphics, "WindowPlacement", &bytes));
    EXPECT_EQ(std::vector<uint8_t>(blob, blob + sizeof(blob)), bytes);
    EXPECT_TRUE(again.GetInt("SOFTWARE\\Ostrand\\Velmora\\Controls", "Jump", &value));
    EXPECT_EQ(57, value);
    // A value of another type is not answered.
    EXPECT_FALSE(again.GetString(kGraphics, "Fullscreen", &text));
    EXPECT_FALSE(again.GetInt(kGraphics, "Missing", &value));
}

TEST_F(SettingsStoreTest, DamagedStoresLoadEmptyWithAReason)
{
    struct Case
    {
        const char* m_name;
        std::string m_text;
    } kCases[] = {
        {"value before any key", "Fullscreen=i:1\n"},
        {"unterminated key", "[SOFTWARE\\x\nA=i:1\n"},
        {"unknown type", "[K]\nA=q:1\n"},
        {"number with junk", "[K]\nA=i:12abc\n"},
        {"number out of range", "[K]\nA=i:99999999999\n"},
        {"odd hex", "[K]\nA=b:abc\n"},
        {"bad escape", "[K]\nA=s:\\q\n"},
        {"binary zero bytes", std::string("[K]\nA=i:1\n\0\0\0", 13)},
        {"missing type colon", "[K]\nA=i1\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        WriteFile(c.m_text);
        platform::SettingsStore store(m_path.c_str());
        store.SetInt("K", "Left", 1); // Load replaces what was there
        std::string error;
        EXPECT_EQ(platform::SettingsStore::kLoadDamaged, store.Load(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(store.HasKey("K"));
    }
}

TEST_F(SettingsStoreTest, AnOversizedFileIsRefused)
{
    WriteFile("[K]\nA=s:" + std::string(platform::SettingsStore::kMaxFileBytes, 'x') + "\n");
    platform::SettingsStore store(m_path.c_str());
    std::string error;
    EXPECT_EQ(platform::SettingsStore::kLoadDamaged, store.Load(&error));
    EXPECT_EQ("file too large", error);
}

TEST_F(SettingsStoreTest, AFailedSaveLeavesTheOldFileWhole)
{
    WriteFile("[K]\nA=i:1\n");
    const std::string before = ReadFile();
    // The temporary file cannot be created: a folder sits where it goes.
    ASSERT_EQ(0, mkdir((m_path + ".tmp").c_str(), 0700));
    platform::SettingsStore store(m_path.c_str());
    ASSERT_EQ(platform::SettingsStore::kLoadOk, store.Load());
    store.SetInt("K", "A", 2);
    std::string error;
    EXPECT_FALSE(store.Save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(before, ReadFile());
}

TEST_F(SettingsStoreTest, DefaultPathFollowsTheConfigurationFolder)
{
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedXdg ? savedXdg : "";
    setenv("XDG_CONFIG_HOME", "/cfg/here", 1);
    EXPECT_EQ("/cfg/here/velmora/settings.txt", platform::SettingsStore::GetDefaultPath());
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
    {
        EXPECT_EQ(std::string(home) + "/.config/velmora/settings.txt", platform::SettingsStore::GetDefaultPath());
    }
    if (savedXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
} // namespace
