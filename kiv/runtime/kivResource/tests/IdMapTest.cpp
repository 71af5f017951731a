#include "kivResource/IdMap.h"

#include "testsupport/ResolveFixture.h"

#include "contentwriter/DrmBuilder.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv
{
namespace
{
class IdMapTest : public test::ResolveFixture
{
protected:
    void TearDown() override
    {
        IdMap::SetToolLinkQuery(nullptr);
        m_map.Free();
        test::ResolveFixture::TearDown();
    }

    // Writes `text` as `name` and loads it into m_map.
    bool LoadText(const std::string& name, const std::string& text)
    {
        return m_map.Load(Write(name, content::Bytes(text.begin(), text.end())).c_str());
    }
    std::string Text(uint32 id, bool link = false)
    {
        char out[1100];
        return m_map.GetText(out, sizeof(out), id, link);
    }
    std::string Short(uint32 id, bool link = false)
    {
        char out[1100];
        return m_map.GetShortText(out, sizeof(out), id, link);
    }

    IdMap m_map;
};

bool Connected()
{
    return true;
}

TEST_F(IdMapTest, NamesComeBackExactlyAfterPacking)
{
    // Repeated fragments make the pair table matter; odd lengths end on a single.
    const char* const kNames[] = {
        "weapons\\rifles\\assault_rifle_a", "weapons\\rifles\\assault_rifle_b", "x", "ab", "aaaaaaaaa",
        "Characters\\Heroes\\Lead ~ {1} [2] `3` |4|", "thethethethethethe", "  spaced  out  ",
    };
    content::IdMapWriter w;
    uint32 id = 3;
    for (const char* name : kNames)
        w.Add(id += 2, name, "extra,text");
    ASSERT_TRUE(LoadText("names.ids", w.Build()));
    EXPECT_EQ(id, m_map.GetMaxId());
    EXPECT_EQ(uint32(sizeof(kNames) / sizeof(kNames[0])), m_map.GetNumNames());
    EXPECT_EQ(0u, m_map.GetNumRejected());
    id = 3;
    for (const char* name : kNames)
    {
        SCOPED_TRACE(name);
        id += 2;
        EXPECT_EQ(name, Text(id));
        EXPECT_TRUE(m_map.HasName(id));
        EXPECT_FALSE(m_map.HasName(id - 1));
        EXPECT_EQ(id, m_map.FindId(name));
    }
    EXPECT_EQ("assault_rifle_a", Short(5));
    EXPECT_EQ("assault_rifle_b", Short(7));
    EXPECT_EQ("x", Short(9));
    // Packing saves room: the packed names are smaller than the file.
    EXPECT_LT(m_map.GetTotalSize(), w.Build().size() + (m_map.GetMaxId() + 1) * 4 + 325);
}

TEST_F(IdMapTest, LinesAreSkippedCutOrRejectedByTheirText)
{
    content::IdMapWriter w;
    w.Add(1, "zplacement_thing");
    w.Add(2, "zimf_other");
    w.Add(3, "group:sub:leaf");
    w.Add(4, "dir\\group:leaf");
    w.Add(5, "good");
    w.Add(6, std::string("bad\x01name"));
    w.Add(9, "beyond max");
    w.Add(5, "duplicate");
    w.SetMaxId(8);
    std::string text = w.Build();
    text += "notanumber,name\r\n";
    text += "0,zero\r\n";
    text += "7\r\n";
    // The header counts the extra lines, which are then taken apart too.
    text.replace(0, text.find('\r'), "8,11");
    ASSERT_TRUE(LoadText("mixed.ids", text));

    struct Case
    {
        uint32 id;
        const char* text;
    } kCases[] = {{1, ""}, {2, ""}, {3, "leaf"}, {4, "dir\\group:leaf"}, {5, "good"}, {6, ""}, {7, ""}, {8, ""},
                  {9, ""}, {0, ""}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.text, Text(c.id));
        EXPECT_EQ(*c.text != 0, m_map.HasName(c.id));
    }
    EXPECT_EQ(nullptr, m_map.GetPackedName(0));
    EXPECT_EQ(nullptr, m_map.GetPackedName(9));
    // Bad character, id 9 > max, duplicate 5, no number, id 0, no comma.
    EXPECT_EQ(6u, m_map.GetNumRejected());
    EXPECT_EQ(3u, m_map.GetNumNames());
}

TEST_F(IdMapTest, FindIdIgnoresCaseAndTakesTheLowestId)
{
    content::IdMapWriter w;
    w.Add(9, "Alpha");
    w.Add(4, "ALPHA");
    w.Add(6, "beta");
    ASSERT_TRUE(LoadText("find.ids", w.Build()));
    EXPECT_EQ(4u, m_map.FindId("alpha"));
    EXPECT_EQ(6u, m_map.FindId("BETA"));
    EXPECT_EQ(0u, m_map.FindId("bet"));
    EXPECT_EQ(0u, m_map.FindId("betas"));
    EXPECT_EQ(0u, m_map.FindId(""));
    EXPECT_EQ(0u, m_map.FindId(nullptr));
}

TEST_F(IdMapTest, LinkFormOnlyWithTheToolLinkConnected)
{
    content::IdMapWriter w;
    w.Add(2, "folder\\leaf");
    ASSERT_TRUE(LoadText("link.ids", w.Build()));
    EXPECT_EQ("folder\\leaf", Text(2, true));
    IdMap::SetToolLinkQuery(&Connected);
    EXPECT_EQ("$<Link Caption=\"folder\\leaf\" Category=\"vuv\" DATID=\"folder\\leaf\"/>$", Text(2, true));
    EXPECT_EQ("$<Link Caption=\"leaf\" Category=\"vuv\" DATID=\"folder\\leaf\"/>$", Short(2, true));
    EXPECT_EQ("leaf", Short(2, false));
    EXPECT_EQ("", Text(3, true)) << "no name, no link";

    // The link text is limited to 320 characters.
    content::IdMapWriter big;
    big.Add(1, std::string(400, 'n'));
    ASSERT_TRUE(LoadText("long.ids", big.Build()));
    EXPECT_EQ(320u, Text(1, true).size());
}

TEST_F(IdMapTest, UnusableFilesLeaveAnEmptyMap)
{
    struct Case
    {
        const char* what;
        const char* text; // null: no file
    } kCases[] = {
        {"missing file", nullptr},
        {"no header", "hello\r\n1,a\r\n"},
        {"negative count", "5,-1\r\n1,a\r\n"},
        {"max id too large", "4294967295,1\r\n1,a\r\n"},
        {"max id past the limit", "16777216,1\r\n1,a\r\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        test::ScopedTraceCapture trace;
        const bool loaded =
            c.text ? LoadText("bad.ids", c.text) : m_map.Load((m_dir + "/none.ids").c_str());
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(m_map.IsLoaded());
        EXPECT_EQ(0u, m_map.GetMaxId());
        EXPECT_EQ("", Text(1));
        if (!c.text)
        {
            EXPECT_NE(std::string::npos, trace.Text().find("couldn't open")) << trace.Text();
        }
    }
}

TEST_F(IdMapTest, ShortFilesAndBareLineFeedsAreRead)
{
    ASSERT_TRUE(LoadText("short.ids", "10,5\n1,one\n2,two"));
    EXPECT_EQ("one", Text(1));
    EXPECT_EQ("two", Text(2));
    EXPECT_EQ(2u, m_map.GetNumNames());
}

// Regression: the name table was sized from the header's max id, so 17 bytes
// declaring the largest one cost a 64 MiB table and seconds to load.
TEST_F(IdMapTest, TheNameTableFollowsTheIdsTheFileNames)
{
    ASSERT_TRUE(LoadText("wide.ids", "16777215,2\r\n3,c\r\n7,g\r\n"));
    EXPECT_EQ(16777215u, m_map.GetMaxId());
    EXPECT_LT(m_map.GetTotalSize(), 1024u);
    EXPECT_EQ("g", Text(7));
    EXPECT_EQ("", Text(8));
    EXPECT_EQ("", Text(16777215));
    EXPECT_EQ(7u, m_map.FindId("G"));
    EXPECT_EQ(0u, m_map.FindId("h"));

    // The largest id itself still takes its name.
    ASSERT_TRUE(LoadText("last.ids", "16777215,1\r\n16777215,last\r\n"));
    EXPECT_EQ("last", Text(16777215));
}

TEST_F(IdMapTest, GarbageNeverCrashes)
{
    uint32 seed = 12345;
    for (int round = 0; round < 20; ++round)
    {
        std::string text = "50,200\r\n";
        for (int i = 0; i < 400; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            const char kAlphabet[] = "0123456789,,\r\n\\:az\x7f\x01 ";
            text += kAlphabet[(seed >> 16) % (sizeof(kAlphabet) - 1)];
        }
        LoadText("garbage.ids", text);
        for (uint32 id = 0; id <= 51; ++id)
        {
            const std::string name = Text(id);
            for (char ch : name)
                ASSERT_TRUE(ch >= 32 && ch <= 126);
            if (!name.empty())
            {
                EXPECT_LE(m_map.FindId(name.c_str()), id);
            }
        }
    }
}

TEST_F(IdMapTest, LoadedMapsAreListedAndFreedTogether)
{
    content::IdMapWriter w;
    w.Add(1, "a");
    const std::string text = w.Build();
    const std::string path = Write("list.ids", content::Bytes(text.begin(), text.end()));
    const uint32 before = IdMap::GetNumLoaded();
    IdMap* made = IdMap::Create();
    ASSERT_NE(nullptr, made);
    ASSERT_TRUE(made->Load(path.c_str()));
    ASSERT_TRUE(m_map.Load(path.c_str()));
    EXPECT_EQ(before + 2, IdMap::GetNumLoaded());
    m_map.Load(path.c_str()); // reloading keeps one entry per map
    EXPECT_EQ(before + 2, IdMap::GetNumLoaded());
    IdMap::FreeAll(); // deletes `made`
    EXPECT_EQ(0u, IdMap::GetNumLoaded());
    EXPECT_FALSE(m_map.IsLoaded());
}
} // namespace
} // namespace kiv
