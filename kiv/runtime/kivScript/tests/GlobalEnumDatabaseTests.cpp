#include "kivScript/GlobalEnumDatabase.h"

#include "GlobalEnumTestSupport.h"

#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <string>

namespace kiv
{
namespace
{
using test::GlobalEnumFixture;

TEST_F(GlobalEnumFixture, DuplicatesKeepTheFirstEntryAndTheFirstTable)
{
    // "Calm" and "calm" share a hash; the empty and the null name land under 0.
    m_data.Add(10, "ThreatMood", {"calm", "Calm", "", nullptr, "panicked"});
    m_data.Add(11, "threatmood", {"scared"});
    GlobalEnumDatabase::Create();
    ASSERT_EQ(2u, m_data.Load({10, 11, 999})); // 999 is not loaded: skipped
    GlobalEnumDatabase::SetLoaded();
    {
        // The second table's values are checked against the first table of
        // their type, which does not hold them.
        test::ScopedAssertRecorder asserts;
        GlobalEnumDatabase::ValidatePending();
#if KIV_DEVELOPMENT
        ASSERT_EQ(1u, asserts.Count());
        EXPECT_TRUE(asserts.Contains("GlobalEnum type threatmood does not contain value scared!"));
#endif
    }
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    ASSERT_EQ(2u, db->GetNumTables());

    GlobalEnum calm("ThreatMood", "CALM");
    EXPECT_STREQ("calm", calm.GetValueString());
    // A value carrying the second entry's own names is a collision.
    GlobalEnum second = calm;
    second.m_valueString = "Calm";
    EXPECT_TRUE(GlobalEnum::Validate(second, false)); // equal without case
    second.m_valueString = "Calm2";
    EXPECT_FALSE(GlobalEnum::Validate(second, false));

    // The stored empty entry is never found: hash 0 returns before searching.
    const GlobalEnum* empty = db->FindInTable(0, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("", empty->m_valueString);
    GlobalEnum zero;
    zero.InitFromHash(0);
    EXPECT_EQ(nullptr, zero.GetValueString());

    // Look-ups by type use the first table of that name only; by hash alone
    // every table is searched.
    const uint32 scared = GlobalEnum::ComputeHash("threatmood", "scared");
    EXPECT_TRUE(GlobalEnum::Exists(scared, "THREATMOOD"));
    EXPECT_TRUE(GlobalEnum::Exists(scared, nullptr));
    GlobalEnum s("threatmood", "scared");
    EXPECT_STREQ("threatmood", s.GetTypeString());
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_FALSE(GlobalEnum::Validate(s, true));
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("GlobalEnum type threatmood does not contain value scared!"));
#endif
    }
}

TEST_F(GlobalEnumFixture, DamagedDataIsSkippedAndReported)
{
    test::EnumRecord& good = m_data.Add(1, "Region", {"North"});
    test::EnumRecord& shortRecord = m_data.Add(2, "A", {});
    test::EnumRecord& typeOutside = m_data.Add(3, "B", {"x"});
    test::EnumRecord& entriesOutside = m_data.Add(4, "C", {"x"});
    test::EnumRecord& tooMany = m_data.Add(5, "D", {"x"});
    test::EnumRecord& badName = m_data.Add(6, "E", {"kept", "lost", "alsokept"});
    test::EnumRecord& unterminated = m_data.Add(7, "F", {});
    (void)good;
    shortRecord.Truncate(8);
    typeOutside.PutWord(0, uint32(uintptr_t(typeOutside.Data() + typeOutside.Size())));
    entriesOutside.PutWord(4, uint32(uintptr_t(entriesOutside.Data() + entriesOutside.Size() - 4)));
    tooMany.PutWord(8, 0x40000000u);
    badName.PutWord(12 + 8, 0x00000010u); // the second entry's name points nowhere
    // The record's last byte terminates its type name.
    unterminated.Data()[unterminated.Size() - 1] = 'y';

    GlobalEnumDatabase::Create();
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(2u, m_data.Load({1, 2, 3, 4, 5, 6, 7}));
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    ASSERT_EQ(2u, db->GetNumTables());
    EXPECT_STREQ("Region", db->GetTableTypeName(0));
    EXPECT_STREQ("E", db->GetTableTypeName(1));
    EXPECT_NE(nullptr, db->FindInTable(1, GlobalEnum::ComputeHash("E", "alsokept")));
    EXPECT_EQ(nullptr, db->FindInTable(1, GlobalEnum::ComputeHash("E", "lost")));
#if KIV_DEVELOPMENT
    EXPECT_EQ(6u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("table record 2 is too short"));
    EXPECT_TRUE(asserts.Contains("table record 3 has a bad type name"));
    EXPECT_TRUE(asserts.Contains("table 'C' (record 4) has a bad value list"));
    EXPECT_TRUE(asserts.Contains("table 'D' (record 5) has a bad value list (1073741824 values)"));
    EXPECT_TRUE(asserts.Contains("table 'E' has a bad value name at entry 1"));
    EXPECT_TRUE(asserts.Contains("table record 7 has a bad type name"));
#endif

    // Roots that are missing, too short or count past their end add nothing.
    const uint32 tooLong[] = {3, 1, 6};
    const uint32 huge[] = {0xFFFFFFFFu};
    struct Case
    {
        const char* name;
        const void* root;
        uint32 size;
    } const kCases[] = {
        {"null", nullptr, 0},
        {"short", tooLong, 3},
        {"count past the end", tooLong, sizeof(tooLong)},
        {"huge count", huge, sizeof(huge)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        asserts.Clear();
        EXPECT_EQ(0u, GlobalEnumDatabase::LoadFromRoot(c.root, c.size, &test::EnumDesignData::Lookup));
#if KIV_DEVELOPMENT
        EXPECT_EQ(1u, asserts.Count());
#endif
    }
    EXPECT_EQ(2u, db->GetNumTables());
}

// Regression: names handed out must not point into memory that the database
// or the released resource file gave back.
TEST_F(GlobalEnumFixture, NamesOutliveTheFileAndTheDatabase)
{
    LoadStandard();
    GlobalEnum v("Region", "south");
    const char* type = v.GetTypeString();
    const char* value = v.GetValueString();
    ASSERT_STREQ("South", value);
    // The file's bytes go away at once after loading.
    m_data.Add(11, "Region", {"xxxxx"}).Scribble();
    m_data.Remove(10);
    EXPECT_STREQ("Region", v.GetTypeString());
    EXPECT_STREQ("South", v.GetValueString());

    GlobalEnumDatabase::Destroy();
    EXPECT_STREQ("Region", type); // read after Destroy: still a live text
    EXPECT_STREQ("South", value);

    // Loaded again, the same texts are shared rather than copied anew.
    m_data.Add(11, "Region", {"North", "South"});
    GlobalEnumDatabase::Create();
    ASSERT_EQ(1u, m_data.Load({11}));
    GlobalEnumDatabase::SetLoaded();
    GlobalEnumDatabase::ValidatePending();
    GlobalEnum again("REGION", "SOUTH");
    EXPECT_EQ(value, again.GetValueString());
    EXPECT_EQ(type, again.GetTypeString());
    EXPECT_EQ(v, again);
}

// Regression: a value queued before the load may name texts of the caller that
// are gone when the queue is checked.
TEST_F(GlobalEnumFixture, QueuedValuesOwnTheirNames)
{
    char type[16] = "Region";
    char value[16] = "West";
    GlobalEnum v;
    v.m_hash = GlobalEnum::ComputeHash(type, value);
    v.m_typeString = type;
    v.m_valueString = value;
    EXPECT_TRUE(GlobalEnum::Validate(v, true)); // not loaded: queued
    std::memset(type, 'Z', sizeof(type) - 1);
    std::memset(value, 'Z', sizeof(value) - 1);

    m_data.Add(11, "Region", {"North", "South"});
    test::ScopedAssertRecorder asserts;
    ASSERT_EQ(1u, m_data.Load({11}));
    GlobalEnumDatabase::SetLoaded();
    GlobalEnumDatabase::ValidatePending();
#if KIV_DEVELOPMENT
    ASSERT_EQ(2u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("GlobalEnum couldn't find enum 'West' (type 'Region')"));
    EXPECT_TRUE(asserts.Contains("GlobalEnum type Region does not contain value West!"));
#endif
}

TEST_F(GlobalEnumFixture, LoadOfAnUnreadableFileStillMarksTheTablesLoaded)
{
    GlobalEnum early("Region", "North"); // queued
    test::ScopedAssertRecorder asserts;
    GlobalEnumDatabase::Load("globalenum_database"); // no resource loader running
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    ASSERT_NE(nullptr, db);
    EXPECT_TRUE(db->IsLoaded());
    EXPECT_EQ(0u, db->GetNumTables());
    EXPECT_EQ(0u, db->GetNumPending());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("pResolveObject != 0"));
    // The queued value is then reported as not found.
    EXPECT_TRUE(asserts.Contains("couldn't find hash c227c8f0"));
#endif
}
} // namespace
} // namespace kiv
