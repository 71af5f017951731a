#include "contentwriter/SymbolAllocator.h"

#include "kivSys/Alloc.h"
#include "kivSys/SymbolManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kiv
{
namespace content
{
namespace
{
TEST(SymbolAllocator, HandsOutIdsInOrderAndKeepsThem)
{
    SymbolAllocator symbols;
    EXPECT_EQ(0, symbols.Get(""));
    EXPECT_EQ(1, symbols.Get("Health"));
    EXPECT_EQ(2, symbols.Get("Ammo"));
    EXPECT_EQ(1, symbols.Get("Health"));
    const SymbolPair pair = symbols.GetName("Health");
    EXPECT_EQ(3, pair.nocaseStr);
    EXPECT_EQ(1, pair.str);
    const SymbolPair lower = symbols.GetName("tick");
    EXPECT_EQ(lower.nocaseStr, lower.str);
    EXPECT_EQ(3, symbols.Find("health"));
    EXPECT_EQ(0, symbols.Find("absent"));
    EXPECT_EQ("Ammo", symbols.GetText(2));
    EXPECT_EQ("", symbols.GetText(99));
    EXPECT_EQ(4u, symbols.GetCount());
    EXPECT_EQ(4u, symbols.GetMaxId());
    EXPECT_EQ("", symbols.GetError());
}

TEST(SymbolAllocator, FixedIdsAreKeptAndSkipped)
{
    SymbolAllocator symbols;
    EXPECT_TRUE(symbols.Assign(2, "Beta"));
    EXPECT_TRUE(symbols.Assign(2, "Beta")); // the same line twice is harmless
    EXPECT_EQ(1, symbols.Get("a"));
    EXPECT_EQ(3, symbols.Get("b"));
    EXPECT_EQ(2, symbols.Get("Beta"));
    EXPECT_FALSE(symbols.Assign(3, "c"));
    EXPECT_FALSE(symbols.Assign(7, "Beta"));
    EXPECT_FALSE(symbols.Assign(0, "zero"));
    EXPECT_FALSE(symbols.Assign(65534, "past"));
    EXPECT_NE("", symbols.GetError());

    SymbolAllocator high(65533);
    EXPECT_EQ(65533, high.Get("last"));
    EXPECT_EQ(0, high.Get("none left"));
    EXPECT_EQ("no symbol id left for 'none left'", high.GetError());
}

TEST(SymbolAllocator, RefusesTextsTheFileCannotCarry)
{
    const char* const kBad[] = {"a,b", "line\r", "line\nbreak", "zplacement01", "zimfThing", "kind:value",
                                "a:b:c"};
    for (const char* text : kBad)
    {
        SCOPED_TRACE(text);
        SymbolAllocator symbols;
        EXPECT_NE("", SymbolAllocator::CheckText(text));
        EXPECT_EQ(0, symbols.Get(text));
        EXPECT_NE("", symbols.GetError());
        EXPECT_EQ(0u, symbols.GetCount());
    }
    EXPECT_EQ("", SymbolAllocator::CheckText("dir\\file:part")); // kept whole by the loader
    EXPECT_EQ("", SymbolAllocator::CheckText("zim"));
    EXPECT_NE("", SymbolAllocator::CheckText(std::string("a\0b", 3)));
    EXPECT_NE("", SymbolAllocator::CheckText(std::string(65534, 'x')));
}

TEST(SymbolAllocator, WritesTheIdFile)
{
    SymbolAllocator symbols;
    symbols.Assign(5, "Five");
    symbols.Get("One");
    symbols.Get("Two");
    EXPECT_EQ("5,3\r\n1,One\r\n2,Two\r\n5,Five\r\n", symbols.BuildIdFile());
    EXPECT_EQ("0,0\r\n", SymbolAllocator().BuildIdFile());

    const std::string path = ::testing::TempDir() + "symbol_allocator_" + std::to_string(getpid()) + ".ids";
    ASSERT_TRUE(symbols.WriteIdFile(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(symbols.BuildIdFile(), read.str());
    std::remove(path.c_str());
    EXPECT_FALSE(symbols.WriteIdFile("/nonexistent-dir/x/symbol.ids"));
}

TEST(SymbolAllocator, ReadsAnEarlierTableBack)
{
    SymbolAllocator first;
    first.GetName("Actor");
    first.Assign(9, "Nine");
    SymbolAllocator again;
    ASSERT_TRUE(again.ReadIdFile(first.BuildIdFile())) << again.GetError();
    EXPECT_EQ(first.BuildIdFile(), again.BuildIdFile());
    EXPECT_EQ(3, again.Get("new")); // the next free id
    SymbolAllocator extra;
    EXPECT_TRUE(extra.ReadIdFile("4,1\n4,four,extra text\n")); // a bare LF, text after a second comma
    EXPECT_EQ("four", extra.GetText(4));

    const char* const kBad[] = {"", "x,y\r\n", "2,2\r\n1,a\r\n", "2,1\r\n3,a\r\n", "2,1\r\none\r\n",
                                "2,1\r\n1x,a\r\n", "2,2\r\n1,a\r\n2,a\r\n", "2,1\r\n1,zimfX\r\n"};
    for (const char* text : kBad)
    {
        SCOPED_TRACE(text);
        SymbolAllocator symbols;
        EXPECT_FALSE(symbols.ReadIdFile(text));
        EXPECT_NE("", symbols.GetError());
    }
}

// What the allocator writes, the game's symbol manager loads to the same ids.
TEST(SymbolAllocator, IdFileRoundTripsThroughTheSymbolManager)
{
    SymbolAllocator symbols;
    symbols.Assign(40, "Fixed");
    const std::string kTexts[] = {"Actor", "actor", "Soldier", "tick", "OnHit", "dir\\file:part", "with space",
                                  "x"};
    for (const std::string& t : kTexts)
        symbols.GetName(t);
    const std::string file = symbols.BuildIdFile();

    SymbolManager* manager = KIV_NEW(SymbolManager, kMemTagMisc);
    ASSERT_TRUE(manager->LoadIdText("symbol.ids", file.data(), uint32(file.size())));
    for (uint32_t id = 1; id <= symbols.GetMaxId(); ++id)
    {
        SCOPED_TRACE(id);
        const std::string& text = symbols.GetText(id);
        if (text.empty())
        {
            EXPECT_TRUE(manager->IsReserved(uint16(id)));
            continue;
        }
        EXPECT_STREQ(text.c_str(), manager->GetString(uint16(id)));
        EXPECT_EQ(id, manager->GetSymbolID(text.c_str(), true));
    }
    // Run-time texts take ids past the padding held back after the file's ids.
    EXPECT_EQ(symbols.GetMaxId() + SymbolManager::kDummyPadding, manager->GetSymbolID("later", true));
    KIV_DELETE(manager);
}
} // namespace
} // namespace content
} // namespace kiv
