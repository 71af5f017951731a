#include "kivFile/HostPath.h"

#include "FileTestUtil.h"
#include "platform/HostPath.h"

#include <cstring>

namespace kiv
{
namespace
{
TEST(HostPath, GamePathsMapOntoHostFiles)
{
    test::TempDir dir;
    dir.WriteText("Data/Sub Dir/File.TXT", "x");
    const std::string& root = dir.Path();
    struct Case
    {
        std::string game;
        bool found;
        std::string host;
    } kCases[] = {
        {root + "/Data/Sub Dir/File.TXT", true, root + "/Data/Sub Dir/File.TXT"},
        {root + "\\data\\sub dir\\file.txt", true, root + "/Data/Sub Dir/File.TXT"},
        {root + "\\\\DATA//SUB DIR\\\\FILE.txt", true, root + "/Data/Sub Dir/File.TXT"},
        {"C:" + root + "\\data\\SUB DIR\\file.txt", true, root + "/Data/Sub Dir/File.TXT"},
        {root + "\\data\\new.bin", false, root + "/Data/new.bin"},
        {root + "\\nothing\\new.bin", false, root + "/nothing/new.bin"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.game);
        char out[512];
        EXPECT_EQ(c.found, platform::ResolveGamePath(c.game.c_str(), out, sizeof(out)));
        EXPECT_EQ(c.host, out);
        EXPECT_EQ(c.found, ResolveHostPath(c.game.c_str(), out, sizeof(out)));
        EXPECT_EQ(c.host, out);
    }
    char tiny[8];
    EXPECT_FALSE(platform::ResolveGamePath((root + "/Data").c_str(), tiny, sizeof(tiny)));
    EXPECT_STREQ("", tiny);
    EXPECT_FALSE(platform::ResolveGamePath(nullptr, tiny, sizeof(tiny)));
}

TEST(HostPath, CacheAnswersRepeatsAndNoticesRemovedFiles)
{
    test::TempDir dir;
    const std::string file = dir.WriteText("Cached.bin", "abc");
    const std::string game = dir.Path() + "\\CACHED.BIN";
    ClearHostPathCache();
    char out[512];
    ASSERT_TRUE(ResolveHostPath(game.c_str(), out, sizeof(out)));
    EXPECT_EQ(0u, GetHostPathCacheHits());
    // Another spelling of the same name hits the cache.
    const std::string other = dir.Path() + "/cached.BIN";
    ASSERT_TRUE(ResolveHostPath(other.c_str(), out, sizeof(out)));
    EXPECT_EQ(file, out);
    EXPECT_EQ(1u, GetHostPathCacheHits());
    // A file that has gone is not answered from the cache.
    std::remove(file.c_str());
    EXPECT_FALSE(ResolveHostPath(game.c_str(), out, sizeof(out)));
    dir.WriteText("cached.bin", "abc");
    ASSERT_TRUE(ResolveHostPath(game.c_str(), out, sizeof(out)));
    EXPECT_EQ(dir.Path() + "/cached.bin", out);
}
} // namespace
} // namespace kiv
