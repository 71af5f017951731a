#include "kivScript/GlobalEnum.h"

#include "GlobalEnumTestSupport.h"

#include "kivSys/StringHash.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using test::GlobalEnumFixture;

// Reference values worked out by hand from the hash's definition (outside
// this code), so a change of the mixing step or the seeding shows here.
TEST(GlobalEnumHash, MatchesReferenceValues)
{
    EXPECT_EQ(0x0001AFFAu, HashStringNoCase("abc", 0));
    EXPECT_EQ(0x0001AFFAu, HashStringNoCase("ABC", 0));
    EXPECT_EQ(0xFFFFFFE9u, HashStringNoCase("\xE9", 0)); // bytes above 0x7F count as negative
    EXPECT_EQ(7u, HashStringNoCase("", 7));
    EXPECT_EQ(7u, HashStringNoCase(nullptr, 7));

    struct Case
    {
        const char* type;
        const char* value;
        uint32 hash;
    } const kCases[] = {
        {"abc", "ABC", 0x0248996Bu},
        {"ABC", "abc", 0x0248996Bu},
        {"ThreatMood", "panicked", 0x59F5B756u},
        {"THREATMOOD", "Panicked", 0x59F5B756u},
        {"event", "ObjTrans_3", 0xD7967C61u},
        {"Region", "North", 0xC227C8F0u},
        {"Region", "South", 0xCA8D1C2Du},
        {"", "x", 0x00000836u},
        {"Mood", "caf\xE9", 0x9351E50Bu},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.type) + ":" + c.value);
        EXPECT_EQ(c.hash, GlobalEnum::ComputeHash(c.type, c.value));
        // A value without names carries exactly that hash.
        EXPECT_EQ(c.hash, GlobalEnum(c.type, c.value, false).GetHash());
    }
}

TEST_F(GlobalEnumFixture, EmptyOrMissingValueNameGivesTheDefault)
{
    const char* const kNames[] = {nullptr, ""};
    for (const char* name : kNames)
    {
        for (bool keep : {true, false})
        {
            GlobalEnum v;
            v.m_hash = 5;
            v.InitFromNamesOptional("ThreatMood", name, keep);
            EXPECT_EQ(0u, v.GetHash());
            EXPECT_EQ(nullptr, v.GetValueString());
            EXPECT_EQ(nullptr, v.GetTypeString());
        }
    }
    GlobalEnum v("Region", "North", false);
    v.InitFromHashInType(0, "Region");
    EXPECT_EQ(GlobalEnum::GetDefault(), v);
    EXPECT_EQ(nullptr, v.GetTypeString());
    v.m_hash = 9;
    v.Reset();
    EXPECT_EQ(0u, v.m_hash);
    EXPECT_EQ(nullptr, v.m_valueString);
    // Resolving hash 0 never creates or asks the database.
    v.InitFromHash(0);
    EXPECT_EQ(nullptr, GlobalEnumDatabase::Get());
}

TEST_F(GlobalEnumFixture, BeforeLoadValuesDropNamesAndQueueForTheLoad)
{
    GlobalEnum v("ThreatMood", "panicked");
    ASSERT_NE(nullptr, GlobalEnumDatabase::Get()); // made by the first look-up
    EXPECT_EQ(0x59F5B756u, v.GetHash());
    EXPECT_EQ(nullptr, v.GetValueString());
    EXPECT_EQ(nullptr, v.GetTypeString());
    EXPECT_EQ(1u, GlobalEnumDatabase::Get()->GetNumPending());

    EXPECT_TRUE(GlobalEnum::Exists(0x12345678u, "Nothing"));
    GlobalEnum unknown;
    unknown.m_hash = 0x12345678u;
    EXPECT_TRUE(GlobalEnum::Validate(unknown, true));
    EXPECT_EQ(2u, GlobalEnumDatabase::Get()->GetNumPending());

    // The load checks the queue: the known value passes silently, the
    // unknown hash is reported once by the name look-up and once by the check.
    m_data.Add(10, "ThreatMood", {"calm", "panicked"});
    test::ScopedAssertRecorder asserts;
    ASSERT_EQ(1u, m_data.Load({10}));
    GlobalEnumDatabase::SetLoaded();
    GlobalEnumDatabase::ValidatePending();
    EXPECT_EQ(0u, GlobalEnumDatabase::Get()->GetNumPending());
#if KIV_DEVELOPMENT
    ASSERT_EQ(2u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("couldn't find hash 12345678 in any global enum table"));
    EXPECT_EQ(1, asserts.Get(0).m_kind);
    EXPECT_TRUE(asserts.Contains("GlobalEnum declared with type !!missingEnumType!! does not exist"));
    EXPECT_EQ(0, asserts.Get(1).m_kind);
#endif
}

TEST_F(GlobalEnumFixture, ResolvesNamesFromTheTablesIgnoringCase)
{
    LoadStandard();
    GlobalEnum v("threatmood", "PANICKED");
    EXPECT_EQ(0x59F5B756u, v.GetHash());
    EXPECT_STREQ("ThreatMood", v.GetTypeString());
    EXPECT_STREQ("panicked", v.GetValueString());
    EXPECT_TRUE(GlobalEnum::Validate(v, true));
    GlobalEnum caller = v;
    caller.m_typeString = "THREATMOOD";
    caller.m_valueString = "Panicked";
    EXPECT_TRUE(GlobalEnum::Validate(caller, true));

    GlobalEnum byHash;
    byHash.InitFromHash(0xCA8D1C2Du);
    EXPECT_STREQ("Region", byHash.GetTypeString());
    EXPECT_STREQ("South", byHash.GetValueString());
    EXPECT_EQ(v.GetTypeString(), GlobalEnum("ThreatMood", "calm").GetTypeString());

    GlobalEnum inType;
    inType.InitFromHashInType(0xC227C8F0u, "REGION");
    EXPECT_STREQ("North", inType.GetValueString());

    EXPECT_TRUE(GlobalEnum::Exists(0xC227C8F0u, nullptr));
    EXPECT_TRUE(GlobalEnum::Exists(0xC227C8F0u, "region"));
    EXPECT_FALSE(GlobalEnum::Exists(0xC227C8F0u, "ThreatMood"));
    EXPECT_TRUE(GlobalEnum::Exists(0, "AnyTypeAtAll"));
    EXPECT_TRUE(GlobalEnum::Validate(GlobalEnum::GetDefault(), true));

    // A numbered name that is there takes the stored names.
    m_data.Add(12, "event", {"ObjTrans_3"});
    ASSERT_EQ(1u, m_data.Load({12}));
    GlobalEnum numbered("event", "ObjTrans_", 3, true);
    EXPECT_EQ(0xD7967C61u, numbered.GetHash());
    EXPECT_STREQ("ObjTrans_3", numbered.GetValueString());
}

TEST_F(GlobalEnumFixture, MissingValuesGetMarkersOrKeepTheCallersNames)
{
    LoadStandard();
    test::ScopedAssertRecorder asserts;

    GlobalEnum byHash;
    byHash.InitFromHash(0x0BADF00Du);
    EXPECT_STREQ("!!missingEnumType!!", byHash.GetTypeString());
    EXPECT_STREQ("!!missingEnumValue!!", byHash.GetValueString());

    // A hash of another type is not found when the search is limited to one.
    GlobalEnum wrongType;
    wrongType.InitFromHashInType(0xC227C8F0u, "ThreatMood");
    EXPECT_STREQ("!!missingEnumValue!!", wrongType.GetValueString());

    static const char kType[] = "Region";
    static const char kValue[] = "West";
    GlobalEnum named(kType, kValue);
    EXPECT_EQ(kType, named.GetTypeString());
    EXPECT_EQ(kValue, named.GetValueString());
    EXPECT_EQ(GlobalEnum::ComputeHash("Region", "West"), named.GetHash());

    // A numbered name that is not there must not point at its format buffer.
    GlobalEnum numbered("event", "ObjTrans_", 3, true);
    EXPECT_EQ(0xD7967C61u, numbered.GetHash());
    EXPECT_EQ(nullptr, numbered.GetValueString());
    EXPECT_EQ(nullptr, numbered.GetTypeString());
#if KIV_DEVELOPMENT
    ASSERT_EQ(4u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("couldn't find hash badf00d"));
    EXPECT_TRUE(asserts.Contains("GlobalEnum couldn't find enum 'West' (type 'Region') in your list."));
    EXPECT_TRUE(asserts.Contains("GlobalEnum couldn't find enum 'ObjTrans_3' (type 'event')"));
#endif
}

TEST_F(GlobalEnumFixture, ValidateReportsEachKindOfMismatch)
{
    LoadStandard();
    GlobalEnum noNames;
    noNames.m_hash = 0x59F5B756u;
    GlobalEnum noType = GlobalEnum("ThreatMood", "calm");
    noType.m_typeString = "Weather";
    GlobalEnum noValue = GlobalEnum("Region", "North");
    noValue.m_hash = GlobalEnum::ComputeHash("Region", "East");
    noValue.m_valueString = "East";
    // Same hash as North, other name: a collision as far as the tables know.
    GlobalEnum collision = GlobalEnum("Region", "North");
    collision.m_valueString = "Nowhere";

    struct Case
    {
        const char* name;
        const GlobalEnum* value;
        const char* message;
    } const kCases[] = {
        {"no names", &noNames, "GlobalEnum Validate passed a GlobalEnum without strings."},
        {"unknown type", &noType, "GlobalEnum declared with type Weather does not exist in the database!"},
        {"unknown value", &noValue, "GlobalEnum type Region does not contain value East!"},
        {"collision", &collision, "GlobalEnum hash collision!  Hash value c227c8f0 shared by Region : Nowhere and Region : North."},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        test::ScopedAssertRecorder asserts;
        EXPECT_FALSE(GlobalEnum::Validate(*c.value, false));
        EXPECT_EQ(0u, asserts.Count());
        EXPECT_FALSE(GlobalEnum::Validate(*c.value, true));
#if KIV_DEVELOPMENT
        ASSERT_EQ(1u, asserts.Count());
        EXPECT_TRUE(asserts.Contains(c.message)) << asserts.Get(0).m_text;
        EXPECT_EQ(0, asserts.Get(0).m_kind);
#endif
    }

    // A value that only carries its hash passes without a look-up.
    EXPECT_TRUE(GlobalEnum::Validate(GlobalEnum("Nowhere", "Nothing", false), true));
    EXPECT_STREQ("", GlobalEnum("Nowhere", "Nothing", false).GetValueString());
}

TEST_F(GlobalEnumFixture, ExistsWithoutADatabaseIsReported)
{
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(GlobalEnum::Exists(1, nullptr));
#if KIV_DEVELOPMENT
    ASSERT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("s_instance"));
#endif
    GlobalEnumDatabase::Destroy(); // nothing to destroy: reported, nothing else
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
#endif
}
} // namespace
} // namespace kiv
