#pragma once
// Builders for global-enumeration tests: design-data records of enumeration
// tables laid out in memory the way the loader sees them after relocation
// (absolute 32-bit pointers into the record's own bytes), a lookup that serves
// them by id, and a fixture that starts and ends each test without a database.

#include "kivScript/GlobalEnumDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
// One table record: {type name, entries, count}, the entries {name, 0}, then
// the texts. A name of nullptr gives a null pointer in its entry.
class EnumRecord
{
public:
    EnumRecord(const char* typeName, const std::vector<const char*>& values)
    {
        const uint32 count = uint32(values.size());
        uint32 size = 12 + 8 * count + uint32(std::strlen(typeName)) + 1;
        for (const char* v : values)
            size += v ? uint32(std::strlen(v)) + 1 : 0;
        m_bytes.assign(size, 0);
        uint8* base = m_bytes.data();
        uint32 text = 12 + 8 * count;
        auto put = [&](uint32 offset, uint32 word) { std::memcpy(base + offset, &word, 4); };
        auto addText = [&](const char* s) {
            const uint32 at = text;
            std::memcpy(base + at, s, std::strlen(s) + 1);
            text += uint32(std::strlen(s)) + 1;
            return uint32(uintptr_t(base + at));
        };
        put(0, addText(typeName));
        put(4, count ? uint32(uintptr_t(base + 12)) : 0);
        put(8, count);
        for (uint32 i = 0; i < count; ++i)
            put(12 + 8 * i, values[i] ? addText(values[i]) : 0);
    }

    uint8* Data() { return m_bytes.data(); }
    uint32 Size() const { return uint32(m_bytes.size()); }
    // Cuts the record to its first `size` bytes (the block stays in place).
    void Truncate(uint32 size) { m_bytes.resize(size); }
    void PutWord(uint32 offset, uint32 word) { std::memcpy(m_bytes.data() + offset, &word, 4); }
    // Overwrites every byte (as a released file's memory would be reused).
    void Scribble() { std::memset(m_bytes.data(), 0x5A, m_bytes.size()); }

private:
    std::vector<uint8> m_bytes;
};

// The design data the loader may look up: records by id.
class EnumDesignData
{
public:
    EnumDesignData() { s_current = this; }
    ~EnumDesignData() { s_current = nullptr; }

    EnumRecord& Add(uint32 id, const char* typeName, const std::vector<const char*>& values)
    {
        m_records[id] = std::make_unique<EnumRecord>(typeName, values);
        return *m_records[id];
    }
    void Remove(uint32 id) { m_records.erase(id); }

    // Root data listing `ids` (count first).
    static std::vector<uint32> Root(const std::vector<uint32>& ids)
    {
        std::vector<uint32> root(1, uint32(ids.size()));
        root.insert(root.end(), ids.begin(), ids.end());
        return root;
    }
    uint32 Load(const std::vector<uint32>& ids)
    {
        const std::vector<uint32> root = Root(ids);
        return GlobalEnumDatabase::LoadFromRoot(root.data(), uint32(root.size() * 4), &Lookup);
    }

    static bool Lookup(uint32 id, const uint8** data, uint32* size)
    {
        if (!s_current)
            return false;
        auto it = s_current->m_records.find(id);
        if (it == s_current->m_records.end())
            return false;
        *data = it->second->Data();
        *size = it->second->Size();
        return true;
    }

private:
    static EnumDesignData* s_current;
    std::map<uint32, std::unique_ptr<EnumRecord>> m_records;
};
inline EnumDesignData* EnumDesignData::s_current = nullptr;

// Every test starts and ends without a database.
class GlobalEnumFixture : public ::testing::Test
{
protected:
    void SetUp() override { DestroyIfAny(); }
    void TearDown() override { DestroyIfAny(); }
    static void DestroyIfAny()
    {
        if (GlobalEnumDatabase::Get())
            GlobalEnumDatabase::Destroy();
    }
    // The usual tables: ThreatMood {calm, panicked}, Region {North, South}.
    void LoadStandard()
    {
        m_data.Add(10, "ThreatMood", {"calm", "panicked"});
        m_data.Add(11, "Region", {"North", "South"});
        GlobalEnumDatabase::Create();
        EXPECT_EQ(2u, m_data.Load({10, 11}));
        GlobalEnumDatabase::SetLoaded();
        GlobalEnumDatabase::ValidatePending();
    }

    EnumDesignData m_data;
};
} // namespace test
} // namespace kiv
