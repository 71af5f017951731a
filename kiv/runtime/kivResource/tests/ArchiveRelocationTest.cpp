// Relocation of a section read on its own through the archive index: external
// pointers name their target section by unique id.

#include "kivResource/Relocation.h"

#include "contentwriter/DrmBuilder.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace kiv
{
namespace
{
using content::Bytes;
using content::RelocationTableWriter;

// Resources by (type, rtrID = id); sections by unique id.
class Targets : public IRelocationTargets, public IExternalSectionLookup
{
public:
    int32 FindResource(uint32 type, uint32 id) override { return m_data.count({type, id}) ? int32(id) : INVALID_RTRID; }
    void* GetBaseResourcePointer(uint32 type, int32 rtr) override { return Data(type, rtr); }
    void* GetRelocationBase(uint32 type, int32 rtr) override { return Data(type, rtr); }
    uint32 GetResourceSize(uint32 type, int32 rtr) override
    {
        auto it = m_data.find({type, uint32(rtr)});
        return it == m_data.end() ? 0 : uint32(it->second.size());
    }
    bool FindSection(uint32 uniqueId, uint32& type, int32& rtr) override
    {
        auto it = m_sections.find(uniqueId);
        if (it == m_sections.end())
            return false;
        type = it->second.first;
        rtr = it->second.second;
        return true;
    }
    uint8* Data(uint32 type, int32 rtr)
    {
        auto it = m_data.find({type, uint32(rtr)});
        return it == m_data.end() ? nullptr : it->second.data();
    }
    std::map<std::pair<uint32, uint32>, std::vector<uint8>> m_data;
    std::map<uint32, std::pair<uint32, int32>> m_sections;
};

TEST(ArchiveRelocation, ExternalPointerResolvesThroughTheSectionTable)
{
    Targets t;
    t.m_data[{SECTION_OBJECT, 500}] = std::vector<uint8>(16, 0);
    t.m_data[{SECTION_GENERAL, 7}] = std::vector<uint8>(32, 0);
    t.m_sections[0xAB] = {SECTION_GENERAL, 7};
    const DRMSectionHeader section = {16, SECTION_OBJECT, 0, 0, 0, 500, 1};
    struct Case
    {
        const char* what;
        uint32 storedUid, offset;
        bool patched;
        const char* report;
    } kCases[] = {
        {"known section", 0xAB, 4, true, nullptr},
        {"unknown unique id", 0xAC, 4, false, "s_sectionMap.count(uniqueId)"},
        {"offset past the target", 0xAB, 32, false, "exists, but is not large enough"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        uint8* base = t.Data(SECTION_OBJECT, 500);
        std::memcpy(base + 8, &c.storedUid, 4);
        RelocationTableWriter w;
        w.AddExternal(0, 2, c.offset);
        const Bytes table = w.Build();
        test::ScopedAssertRecorder asserts;
        const uint32 failures =
            ApplySectionRelocations(section, 500, "sec", &t, &t, table.data(), uint32(table.size()));
        uint32 word;
        std::memcpy(&word, base + 8, 4);
        if (c.patched)
        {
            EXPECT_EQ(0u, failures);
            EXPECT_EQ(uint32(uintptr_t(t.Data(SECTION_GENERAL, 7))) + c.offset, word);
        }
        else
        {
            EXPECT_EQ(1u, failures);
            EXPECT_EQ(c.storedUid, word) << "left as it was";
#if KIV_DEVELOPMENT
            EXPECT_TRUE(asserts.Contains(c.report));
#endif
        }
    }
}

TEST(ArchiveRelocation, EmptyTableChangesNothingAndASizeMismatchIsRefused)
{
    Targets t;
    t.m_data[{SECTION_OBJECT, 1}] = std::vector<uint8>(8, 0x5A);
    const DRMSectionHeader section = {8, SECTION_OBJECT, 0, 0, 0, 1, 1};
    const Bytes empty = RelocationTableWriter().Build();
    ASSERT_EQ(20u, empty.size());
    EXPECT_EQ(0u, ApplySectionRelocations(section, 1, "sec", &t, &t, empty.data(), 20));
    EXPECT_TRUE(std::vector<uint8>(8, 0x5A) == t.m_data[std::make_pair(uint32(SECTION_OBJECT), 1u)]);
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(1u, ApplySectionRelocations(section, 1, "sec", &t, &t, empty.data(), 16));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Relocation table size mismatch"));
#endif
}
} // namespace
} // namespace kiv
