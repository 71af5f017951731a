#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Sets or unsets environment variables for a scope and puts the old values back.
class ScopedEnv
{
public:
    void Set(const char* name, const char* value)
    {
        const char* old = getenv(name);
        m_saved.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved
    {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

std::string MakeTempFolder()
{
    std::string pattern = testing::TempDir() + "sysinfo_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

TEST(SystemInfoTest, DocumentsFolderFallsBackFromXdgToHomeToWorkingFolder)
{
    std::string home = MakeTempFolder();
    ASSERT_FALSE(home.empty());
    std::string documents = home + "/Documents";
    std::string missing = home + "/missing";

    struct Case
    {
        const char* xdg;
        bool makeDocuments;
        std::string expected;
    } kCases[] = {
        {home.c_str(), false, home},
        {missing.c_str(), true, documents},
        {nullptr, true, documents},
        {"", false, "."},
        {missing.c_str(), false, "."},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.expected);
        ScopedEnv env;
        env.Set("XDG_DOCUMENTS_DIR", c.xdg);
        env.Set("HOME", home.c_str());
        if (c.makeDocuments)
            mkdir(documents.c_str(), 0700);
        else
            rmdir(documents.c_str());
        char out[4096];
        EXPECT_TRUE(platform::GetDocumentsFolder(out, sizeof(out)));
        EXPECT_EQ(c.expected, out);
    }
    rmdir(documents.c_str());
    rmdir(home.c_str());

    char tiny[1];
    EXPECT_FALSE(platform::GetDocumentsFolder(tiny, sizeof(tiny)));
    EXPECT_STREQ("", tiny);
}

TEST(SystemInfoTest, ProcessAndMachineFactsAreSane)
{
    char exe[4096];
    ASSERT_TRUE(platform::GetExecutablePath(exe, sizeof(exe)));
    EXPECT_EQ('/', exe[0]);
    char tiny[4] = "abc";
    EXPECT_FALSE(platform::GetExecutablePath(tiny, sizeof(tiny)));
    EXPECT_STREQ("", tiny);

    platform::MemoryStatus memory;
    platform::GetMemoryStatus(&memory);
    EXPECT_GT(memory.m_totalPhysical, 0u);
    EXPECT_LE(memory.m_availablePhysical, memory.m_totalPhysical);

    platform::OSVersion os;
    platform::GetOSVersion(&os);
    EXPECT_EQ(platform::OSVersion::kFamilyLinux, os.m_family);
    EXPECT_STREQ("Linux", os.m_name);
    EXPECT_GT(os.m_major, 0);

    platform::UtcTime now;
    platform::GetUtcTime(&now);
    EXPECT_GE(now.m_year, 2020);
    EXPECT_LT(now.m_hour, 24);
    EXPECT_LT(now.m_millisecond, 1000);
}
} // namespace
