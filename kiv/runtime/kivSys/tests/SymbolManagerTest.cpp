#include "kivSys/Symbol.h"
#include "kivSys/SymbolIdText.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <string>

namespace kiv
{
namespace
{
// A manager of the test's own, so that ids start from a fresh table.
class SymbolManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_manager = KIV_NEW(SymbolManager, kMemTagMisc); }
    void TearDown() override { KIV_DELETE(m_manager); }

    bool Load(const std::string& text) { return m_manager->LoadIdText("symbol.ids", text.data(), uint32(text.size())); }

    SymbolManager* m_manager = nullptr;
};

TEST(SymbolHash, KnownValuesAndAlignment)
{
    struct Case
    {
        const char* text;
        uint32 hash;
    } const kCases[] = {{"", 0}, {"a", 97}, {"abc", 1404}, {"abcd", 1429}, {"abcde", 1456}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.hash, SymbolManager::HashString(c.text));
        char buffer[16] = {};
        strcpy(buffer + 1, c.text); // odd address
        EXPECT_EQ(c.hash, SymbolManager::HashString(buffer + 1));
    }
}

TEST_F(SymbolManagerTest, OverlongTextsAreRefused)
{
    std::string longest(65533, 'x');
    EXPECT_NE(0, m_manager->GetSymbolID(longest.c_str(), true));
    std::string tooLong(65534, 'x');
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(0, m_manager->GetSymbolID(tooLong.c_str(), true));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("symbol too long"));
#endif
}

TEST_F(SymbolManagerTest, InternsOnDemandWithoutReferences)
{
    EXPECT_EQ(0, m_manager->GetSymbolID("", true));
    EXPECT_EQ(1, m_manager->GetSymbolID("a", true));
    EXPECT_EQ(1, m_manager->GetSymbolID("a", true));
    EXPECT_EQ(0, m_manager->GetSymbolRefCount(1));
    EXPECT_EQ(2, m_manager->GetSymbolID("b", true));
    EXPECT_STREQ("b", m_manager->GetString(2));
    m_manager->AddRefSymbol(1);
    m_manager->AddRefSymbol(2);
    m_manager->ReleaseSymbol(1);
    m_manager->ReleaseSymbol(2);
}

TEST_F(SymbolManagerTest, ReleasingTheLastReferenceFreesTheIdForReuse)
{
    uint16 first = m_manager->GetSymbolID("first", true);
    uint16 second = m_manager->GetSymbolID("second", true);
    m_manager->AddRefSymbol(first);
    m_manager->AddRefSymbol(second);
    m_manager->ReleaseSymbol(second);
    m_manager->ReleaseSymbol(first);
    EXPECT_EQ(nullptr, m_manager->GetString(first));
    // Freed ids are reused last-freed first.
    EXPECT_EQ(first, m_manager->GetSymbolID("third", true));
    EXPECT_EQ(second, m_manager->GetSymbolID("fourth", true));
    EXPECT_EQ(2u, m_manager->ListLiveSymbols()); // "third" and "fourth"
}

TEST_F(SymbolManagerTest, VisitsEveryLiveSymbolButTheEmptyOne)
{
    for (const char* text : {"one", "two", "three"})
        m_manager->AddRefSymbol(m_manager->GetSymbolID(text, true));
    std::string seen;
    m_manager->ForEachSymbol(
        [](uint16 id, const char* text, void* context) {
            std::string& out = *static_cast<std::string*>(context);
            out += std::to_string(id) + text + " ";
        },
        &seen);
    EXPECT_EQ(3u, std::count(seen.begin(), seen.end(), ' '));
    EXPECT_NE(std::string::npos, seen.find("1one"));
    EXPECT_NE(std::string::npos, seen.find("3three"));
    EXPECT_EQ(3u, m_manager->ListLiveSymbols());
    for (uint16 id = 1; id <= 3; ++id)
        m_manager->ReleaseSymbol(id);
    EXPECT_EQ(0u, m_manager->ListLiveSymbols());
}

TEST_F(SymbolManagerTest, StaticInternReplacesTheHeapCopy)
{
    static const char kText[] = "staticText";
    char dynamic[] = "staticText";
    uint16 id = m_manager->GetSymbolID(dynamic, true);
    EXPECT_NE(static_cast<const void*>(dynamic), m_manager->GetString(id));
    EXPECT_EQ(id, m_manager->GetSymbolID(kText, false));
    EXPECT_EQ(static_cast<const void*>(kText), m_manager->GetString(id));
    // A later dynamic intern keeps the static pointer.
    EXPECT_EQ(id, m_manager->GetSymbolID(dynamic, true));
    EXPECT_EQ(static_cast<const void*>(kText), m_manager->GetString(id));
}

TEST_F(SymbolManagerTest, FileIdsAreFixedAndPaddingHeldBack)
{
    ASSERT_TRUE(Load("3,2\r\n1,Alpha\r\n3,Gamma\r\n"));
    EXPECT_STREQ("Alpha", m_manager->GetString(1));
    EXPECT_TRUE(m_manager->IsReserved(2));
    EXPECT_STREQ("Gamma", m_manager->GetString(3));
    EXPECT_EQ(1, m_manager->GetSymbolRefCount(1));
    EXPECT_TRUE(m_manager->IsReserved(4));
    EXPECT_TRUE(m_manager->IsReserved(3002));
    EXPECT_EQ(3003, m_manager->GetPaddingLimit());
    EXPECT_EQ(3003, m_manager->GetSymbolID("runtime", true));
    EXPECT_EQ(1, m_manager->GetSymbolID("Alpha", true));
}

TEST_F(SymbolManagerTest, NamesAreShortenedOrDroppedByTheirForm)
{
    ASSERT_TRUE(Load("4,4\r\n1,kind:value\r\n2,dir\\a:b\r\n3,zimfThing\r\n4,zplacement7,extra\r\n"));
    EXPECT_STREQ("value", m_manager->GetString(1));
    EXPECT_STREQ("dir\\a:b", m_manager->GetString(2));
    EXPECT_TRUE(m_manager->IsReserved(3));
    EXPECT_TRUE(m_manager->IsReserved(4));
}

TEST_F(SymbolManagerTest, SecondLoadFillsThePaddingExactly)
{
    ASSERT_TRUE(Load("3,2\r\n1,Alpha\r\n3,Gamma\r\n"));
    ASSERT_TRUE(Load("5,4\r\n1,Alpha\r\n3,Gamma\r\n5,Epsilon\r\n2,Beta\r\n"));
    EXPECT_STREQ("Beta", m_manager->GetString(2));
    EXPECT_STREQ("Epsilon", m_manager->GetString(5));
    EXPECT_TRUE(m_manager->IsReserved(4));
    EXPECT_EQ(3003, m_manager->GetPaddingLimit());
}

TEST_F(SymbolManagerTest, SecondLoadPastThePaddingIsReported)
{
    ASSERT_TRUE(Load("3,2\r\n1,Alpha\r\n3,Gamma\r\n"));
    test::ScopedAssertRecorder asserts;
    Load("3003,3\r\n1,Alpha\r\n3,Gamma\r\n3003,Late\r\n");
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Increase DUMMY_PADDING in SymbolManager!"));
#endif
    EXPECT_STREQ("Late", m_manager->GetString(3003));
}

TEST_F(SymbolManagerTest, MismatchedFileIsReportedAndLeavesTheTableSound)
{
    ASSERT_TRUE(Load("2,2\r\n1,Alpha\r\n2,Beta\r\n"));
    test::ScopedAssertRecorder asserts;
    // Id 2 now names a text that already holds id 1.
    Load("2,2\r\n1,Alpha\r\n2,Alpha\r\n");
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("id == i"));
#endif
    EXPECT_STREQ("Alpha", m_manager->GetString(1));
    EXPECT_STREQ("Beta", m_manager->GetString(2));
    EXPECT_EQ(3002, m_manager->GetSymbolID("fresh", true));
}

class TextFileReader : public ISymbolFileReader
{
public:
    void* ReadWholeFile(const char* path, uint32* size) override
    {
        m_path = path;
        if (!m_exists)
            return nullptr;
        void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(m_text.size()), kMemTagMisc);
        memcpy(block, m_text.data(), m_text.size());
        *size = uint32(m_text.size());
        return block;
    }
    std::string m_text;
    std::string m_path;
    bool m_exists = true;
};

TEST(SymbolTableFile, LoadsThroughTheInstalledReader)
{
    SymbolManager* shared = SymbolManager::s_instance;
    SymbolManager::s_instance = nullptr;
    TextFileReader reader;
    reader.m_text = "2,2\r\n1,Alpha\r\n2,Beta\r\n";
    SymbolManager::SetFileReader(&reader);

    SymbolManager::LoadIdFile("data\\symbol.ids");
    SymbolManager* loaded = SymbolManager::s_instance;
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ("data\\symbol.ids", reader.m_path);
    EXPECT_STREQ("Beta", loaded->GetString(2));
    EXPECT_EQ(1, loaded->GetRefCount()); // held for ReleaseInstance
    SymbolManager::ReleaseInstance();    // the file's symbols stay referenced
    EXPECT_EQ(loaded, SymbolManager::s_instance);
    loaded->Release();
    EXPECT_EQ(nullptr, SymbolManager::s_instance);

    // A missing file reads as empty: only the padding is held back.
    reader.m_exists = false;
    SymbolManager::LoadIdFile("missing.ids");
    ASSERT_NE(nullptr, SymbolManager::s_instance);
    EXPECT_TRUE(SymbolManager::s_instance->IsReserved(2999));
    const uint16 id = SymbolManager::s_instance->GetSymbolID("runtime", true);
    EXPECT_EQ(3000, id);
    SymbolManager::s_instance->AddRefSymbol(id);
    SymbolManager::s_instance->ReleaseSymbol(id); // frees it again
    SymbolManager::ReleaseInstance();
    EXPECT_EQ(nullptr, SymbolManager::s_instance);

    SymbolManager::SetFileReader(nullptr);
    SymbolManager::s_instance = shared;
}

TEST(SymbolIdText, MalformedTextIsRejectedWithoutHarm)
{
    struct Case
    {
        const char* text;
        bool usable;
        uint32 rejected;
        uint32 maxId;
        const char* name1;
    } const kCases[] = {
        {"", false, 0, 0, ""},
        {"garbage", false, 0, 0, ""},
        {"-1,2\r\n", false, 0, 0, ""},
        {"70000,1\r\n1,A\r\n", false, 0, 0, ""},
        {"3,-4\r\n", false, 0, 0, ""},
        {"2,5\r\n1,A\r\n", true, 0, 2, "A"},                       // fewer lines than announced
        {"2,3\r\nx,A\r\n0,B\r\n1,C\r\n", true, 2, 2, "C"},          // bad id, id 0
        {"2,3\r\n9,A\r\n1B\r\n1,C\r\n", true, 2, 2, "C"},           // out of range, no comma
        {"2,2\r\n1,A\r\n1,B\r\n", true, 1, 2, "A"},                 // listed twice
        {"2,1\n1,Unix\n", true, 0, 2, "Unix"},                     // bare line feeds
        {"2,1\r\n1,\r\n", true, 0, 2, ""},                         // empty name
        {"2,1\r\n99999999999,A\r\n", true, 1, 2, ""},              // number too long
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        SymbolIdText ids;
        EXPECT_EQ(c.usable, ids.Parse("test.ids", c.text, uint32(strlen(c.text))));
        EXPECT_EQ(c.rejected, ids.GetRejectedLines());
        EXPECT_EQ(c.maxId, ids.GetMaxId());
        EXPECT_STREQ(c.name1, ids.GetName(1));
        EXPECT_STREQ("", ids.GetName(0));
        EXPECT_STREQ("", ids.GetName(c.maxId + 1));
    }
}

TEST_F(SymbolManagerTest, UnusableFileLoadsAsEmpty)
{
    EXPECT_FALSE(Load("not a symbol table"));
    EXPECT_TRUE(m_manager->IsReserved(1));
    EXPECT_TRUE(m_manager->IsReserved(2999));
    EXPECT_EQ(3000, m_manager->GetSymbolID("first", true));
}

TEST_F(SymbolManagerTest, ExhaustingTheTableIsFatal)
{
    char text[16];
    uint16 last = 0;
    for (uint32 i = 1; i < SymbolManager::kMaxElements; ++i)
    {
        snprintf(text, sizeof(text), "s%u", i);
        last = m_manager->GetSymbolID(text, true);
    }
    EXPECT_EQ(65533, last);
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(0, m_manager->GetSymbolID("one too many", true));
    EXPECT_TRUE(asserts.Contains("Symbol Overflow!"));
}

TEST(Symbol, CountsReferencesOnTheSharedTable)
{
    Symbol a("symbolTestAlpha", true);
    SymbolManager* manager = SymbolManager::s_instance;
    ASSERT_NE(nullptr, manager);
    const uint16 id = a.GetID();
    EXPECT_NE(0, id);
    EXPECT_EQ(1, manager->GetSymbolRefCount(id));
    {
        Symbol copy(a);
        Symbol byId(id);
        EXPECT_EQ(3, manager->GetSymbolRefCount(id));
        EXPECT_TRUE(copy == a);
        Symbol other("symbolTestBeta", true);
        copy = other;
        EXPECT_EQ(2, manager->GetSymbolRefCount(id));
        EXPECT_STREQ("symbolTestBeta", copy.c_str());
        EXPECT_TRUE((a < other) == (a.GetID() < other.GetID()));
    }
    EXPECT_EQ(1, manager->GetSymbolRefCount(id));
    EXPECT_EQ(0, Symbol("", true).GetID());
    EXPECT_EQ(0, Symbol(nullptr, true).GetID());
    EXPECT_STREQ("", Symbol().c_str());
}

// Regression: the references the symbol table file took were never dropped, so
// the manager and its texts outlived every shut-down and the exit reported them.
TEST(SymbolTableFile, FileReferencesGoBeforeTheLastRelease)
{
    SymbolManager* shared = SymbolManager::s_instance;
    SymbolManager::s_instance = nullptr;
    TextFileReader reader;
    reader.m_text = "3,2\r\n1,Alpha\r\n3,Gamma\r\n";
    SymbolManager::SetFileReader(&reader);
    SymbolManager::LoadIdFile("symbol.ids");
    SymbolManager::LoadIdFile("symbol.ids"); // a second load (content packs) holds a second reference
    SymbolManager* loaded = SymbolManager::s_instance;
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(2, loaded->GetSymbolRefCount(1));
    // A symbol the game still holds keeps its id through the file's release.
    const uint16 alpha = 1;
    loaded->AddRefSymbol(alpha);
    loaded->ReleaseFileReferences();
    EXPECT_EQ(1, loaded->GetSymbolRefCount(alpha));
    EXPECT_STREQ("Alpha", loaded->GetString(alpha));
    EXPECT_EQ(0, loaded->GetSymbolRefCount(3));
    EXPECT_EQ(nullptr, loaded->GetString(3)) << "freed";
    EXPECT_TRUE(loaded->IsReserved(2)) << "a held-back id stays held back";
    loaded->ReleaseFileReferences(); // nothing left to drop
    EXPECT_EQ(1, loaded->GetSymbolRefCount(alpha));
    loaded->ReleaseSymbol(alpha);
    SymbolManager::ReleaseInstance();
    SymbolManager::ReleaseInstance();
    EXPECT_EQ(nullptr, SymbolManager::s_instance) << "nothing keeps the manager now";
    SymbolManager::SetFileReader(nullptr);
    SymbolManager::s_instance = shared;
}

TEST(Symbol, ManagerStaysWhileSymbolsLive)
{
    SymbolManager* shared = SymbolManager::s_instance;
    SymbolManager::s_instance = nullptr;
    SymbolManager* mine = SymbolManager::AcquireInstance();
    ASSERT_NE(nullptr, mine);
    uint16 id = mine->GetSymbolID("stillHere", true);
    mine->AddRefSymbol(id);
    SymbolManager::ReleaseInstance();
    EXPECT_EQ(mine, SymbolManager::s_instance); // listed, kept
    mine->ReleaseSymbol(id);
    SymbolManager::ReleaseInstance();
    EXPECT_EQ(nullptr, SymbolManager::s_instance);
    SymbolManager::s_instance = shared;
}
} // namespace
} // namespace kiv
