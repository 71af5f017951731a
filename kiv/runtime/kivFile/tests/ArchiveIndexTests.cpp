#include "kivFile/ArchiveIndex.h"

#include "contentwriter/ArchiveWriter.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv
{
namespace
{
TEST(ArchiveNameHash, MatchesTheCheckValueAndTheIndependentWriter)
{
    EXPECT_EQ(0xFC891918u, ArchiveNameHash("123456789"));
    const char* names[] = {"", "a", "levels\\city\\block01.drm", "UPPER/Mixed.Case", "\xC9t\xE9.drm", "x.y.z"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(content::ArchiveNameHash(name), ArchiveNameHash(name));
    }
}

TEST(ArchiveNameHash, FoldsOnlyAsciiLettersAndCutsAt255)
{
    EXPECT_EQ(ArchiveNameHash("levels\\a.drm"), ArchiveNameHash("LEVELS\\A.DRM"));
    EXPECT_NE(ArchiveNameHash("levels\\a.drm"), ArchiveNameHash("levels/a.drm"));
    EXPECT_NE(ArchiveNameHash("\xC9"), ArchiveNameHash("\xE9")); // bytes >= 0x80 stay as they are
    const std::string longName(300, 'q');
    EXPECT_EQ(ArchiveNameHash(longName.substr(0, 255).c_str()), ArchiveNameHash(longName.c_str()));
}

DadezRecord Rec(uint32 hash, uint32 mask)
{
    return DadezRecord{hash, mask, 10, 0};
}

TEST(ArchiveIndex, VariantLookupFollowsMaskAndNeighbourOrder)
{
    struct Case
    {
        const char* what;
        std::vector<DadezRecord> records;
        uint32 hash;
        uint32 mask;
        int32 expect;
        bool hashFound;
    };
    const Case kCases[] = {
        {"mask 3 covers mask 1", {Rec(5, 3)}, 5, 1, 0, true},
        {"mask 2 lacks bit 1", {Rec(5, 2)}, 5, 1, -1, true},
        {"masks 2 then 1: the second", {Rec(5, 2), Rec(5, 1)}, 5, 1, 1, true},
        {"earlier neighbours before later ones", {Rec(1, 1), Rec(5, 1), Rec(5, 2), Rec(5, 1), Rec(9, 1)}, 5, 1, 1, true},
        {"later neighbour when no earlier one fits", {Rec(5, 2), Rec(5, 2), Rec(5, 6), Rec(5, 3)}, 5, 1, 3, true},
        {"absent hash", {Rec(1, 1), Rec(3, 1)}, 2, 1, -1, false},
        {"no records", {}, 2, 1, -1, false},
        {"top of the unsigned range", {Rec(1, 1), Rec(0xFFFFFFFFu, 1)}, 0xFFFFFFFFu, 1, 1, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const ArchiveLookup found =
            FindArchiveVariant(c.records.data(), uint32(c.records.size()), c.hash, c.mask);
        EXPECT_EQ(c.hashFound, found.m_hashFound);
        if (c.expect >= 0 && found.m_index >= 0)
        {
            EXPECT_EQ(c.mask, c.records[found.m_index].m_specMask & c.mask);
        }
        EXPECT_EQ(c.expect, found.m_index);
    }
}

TEST(ArchiveIndex, OlderIndexLookupUsesTheHashArray)
{
    const uint32 hashes[] = {2, 7, 7, 9};
    const BigfileRecord records[] = {{1, 0, 1, 0}, {1, 1, 2, 0}, {1, 2, 1, 0}, {1, 3, 1, 0}};
    EXPECT_EQ(2, FindArchiveVariant(hashes, records, 4, 7, 1).m_index);
    EXPECT_EQ(1, FindArchiveVariant(hashes, records, 4, 7, 2).m_index);
    EXPECT_EQ(-1, FindArchiveVariant(hashes, records, 4, 8, 1).m_index);
}

TEST(ArchiveIndex, ChecksRejectDamagedIndexesWithAMessage)
{
    DadezHeader good = {{'T', 'A', 'F', 'S'}, 3, 2, 2, 0, "pc-w"};
    const uint32 partSizes[] = {4096, 4096};
    struct Case
    {
        const char* what;
        DadezHeader header;
        uint32 fileSize;
        std::vector<DadezRecord> records;
        const char* message;
    };
    DadezHeader badMagic = good;
    badMagic.m_magic[0] = 'X';
    DadezHeader version4 = good;
    version4.m_version = 4;
    DadezHeader noParts = good;
    noParts.m_numParts = 0;
    DadezHeader tooManyParts = good;
    tooManyParts.m_numParts = 17;
    DadezHeader hugeCount = good;
    hugeCount.m_numRecords = 0x10000001u; // 16 x this wraps 32 bits
    const DadezRecord inPart0 = {1, 1, 100, DadezLocation::Make(0, 0, 2048)};
    const Case kCases[] = {
        {"bad magic", badMagic, 4096, {}, "DadezArchive header mismatch in a!"},
        {"version 4", version4, 4096, {}, "DadezArchive header mismatch in a!"},
        {"no parts", noParts, 4096, {}, "part count 0 out of range"},
        {"17 parts", tooManyParts, 4096, {}, "part count 17 out of range"},
        {"truncated index", good, 60, {}, "is truncated"},
        {"count overflowing 32 bits", hugeCount, 4096, {}, "is truncated"},
        {"unsorted", good, 4096, {Rec(5, 1), Rec(4, 1)}, "out of hash order"},
        {"part index out of range", good, 4096, {{1, 1, 10, DadezLocation::Make(2, 0, 0)}}, "names part 2 of 2"},
        {"record past its part", good, 4096, {inPart0, {2, 1, 10, DadezLocation::Make(1, 0, 4096)}}, "past the end of part 1"},
        {"offset plus size wraps", good, 4096, {{2, 1, 0xFFFFFFF0u, DadezLocation::Make(0, 0, 2048)}}, "past the end of part 0"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        test::ScopedTraceCapture trace;
        bool ok = CheckDadezHeader(c.header, c.fileSize, "a");
        if (ok)
            ok = CheckDadezRecords(c.records.data(), uint32(c.records.size()), partSizes, 2, "a");
        EXPECT_FALSE(ok);
        EXPECT_NE(std::string::npos, trace.Text().find(c.message)) << trace.Text();
    }
    const DadezRecord valid[] = {inPart0, {1, 2, 100, DadezLocation::Make(0, 0, 2048)}, {9, 1, 4096, DadezLocation::Make(1, 0, 0)}};
    EXPECT_TRUE(CheckDadezHeader(good, 4096, "a"));
    EXPECT_TRUE(CheckDadezRecords(valid, 3, partSizes, 2, "a"));
}

TEST(ArchiveIndex, OlderIndexChecks)
{
    const uint32 partSizes[] = {8192};
    const uint32 sorted[] = {1, 2};
    const uint32 unsorted[] = {2, 1};
    const BigfileRecord inside[] = {{100, 1, 1, 0}, {2048, 3, 1, 0}};
    const BigfileRecord past[] = {{100, 1, 1, 0}, {2049, 3, 1, 0}};
    test::ScopedTraceCapture trace;
    EXPECT_TRUE(CheckBigfileRecords(sorted, inside, 2, partSizes, 1, "b"));
    EXPECT_FALSE(CheckBigfileRecords(unsorted, inside, 2, partSizes, 1, "b"));
    EXPECT_FALSE(CheckBigfileRecords(sorted, past, 2, partSizes, 1, "b"));
    EXPECT_NE(std::string::npos, trace.Text().find("out of hash order"));
    EXPECT_NE(std::string::npos, trace.Text().find("past the end of the archive"));
}
} // namespace
} // namespace kiv
