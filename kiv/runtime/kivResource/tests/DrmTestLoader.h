#pragma once
// Test stand-in for the resource loader: keeps every started section's bytes in
// a vector (rtrIDs handed out from 0 up, so that 0 is a real one), answers the
// relocation queries from them, and records the calls it gets.

#include "kivResource/DRMStreamParser.h"
#include "kivResource/Relocation.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
class DrmTestLoader : public IDRMParserClient, public IRelocationTargets
{
public:
    struct Resource
    {
        uint32 type;
        uint32 id;
        std::vector<uint8> data;
        bool sizeUnknown = false; // GetResourceSize answers 0
    };

    // A resource already resident (another file loaded it).
    int32 AddResident(uint32 type, uint32 id, uint32 size)
    {
        const int32 rtr = m_nextResident++;
        m_resources[rtr] = Resource{type, id, std::vector<uint8>(size, 0xEE)};
        m_byId[Key(type, id)] = rtr;
        return rtr;
    }
    Resource& Get(int32 rtr) { return m_resources.at(rtr); }
    uint32 Address(int32 rtr, uint32 offset = 0) { return uint32(uintptr_t(Get(rtr).data.data())) + offset; }

    // --- IDRMParserClient ---
    TablesResult OnTablesParsed(DRMStreamParser& parser) override
    {
        m_log += "T" + std::to_string(parser.GetNumSections()) + " ";
        return m_tablesResult;
    }
    int32 StartSection(uint32 index, const DRMSectionHeader& h, bool& skip) override
    {
        m_log += "S" + std::to_string(index) + " ";
        auto it = m_byId.find(Key(h.type, h.id));
        if (it != m_byId.end())
        {
            skip = true;
            return it->second;
        }
        const int32 rtr = m_nextRtr++;
        m_resources[rtr] = Resource{h.type, h.id, std::vector<uint8>(h.dataSize, 0xCD)};
        m_byId[Key(h.type, h.id)] = rtr;
        m_sectionRtr[index] = rtr;
        return rtr;
    }
    uint32 HandleSectionData(uint32 index, int32 rtr, const uint8* data, uint32 size, uint32 offset) override
    {
        EXPECT_EQ(m_sectionRtr[index], rtr);
        ++m_dataCalls;
        if (m_refuseNext)
        {
            m_refuseNext = false;
            return 0;
        }
        const uint32 take = std::min(size, m_takeLimit);
        std::vector<uint8>& dest = Get(rtr).data;
        EXPECT_LE(uint64(offset) + take, dest.size());
        std::memcpy(dest.data() + offset, data, take);
        return take;
    }
    void OnSectionLoaded(uint32 index, int32 rtr, const DRMSectionHeader& h) override
    {
        EXPECT_EQ(m_sectionRtr[index], rtr);
        EXPECT_FALSE(h.IsSkipped());
        m_log += "L" + std::to_string(index) + " ";
    }
    IRelocationTargets* GetRelocationTargets() override { return this; }
    void OnParseFailed(DRMStreamParser&) override { m_log += "F "; }

    // --- IRelocationTargets ---
    int32 FindResource(uint32 type, uint32 id) override
    {
        auto it = m_byId.find(Key(type, id));
        return it == m_byId.end() ? INVALID_RTRID : it->second;
    }
    void* GetBaseResourcePointer(uint32, int32 rtr) override { return Get(rtr).data.data(); }
    void* GetRelocationBase(uint32, int32 rtr) override { return Get(rtr).data.data(); }
    uint32 GetResourceSize(uint32, int32 rtr) override
    {
        Resource& r = Get(rtr);
        return r.sizeUnknown ? 0 : uint32(r.data.size());
    }

    std::string m_log;
    TablesResult m_tablesResult = kTablesContinue;
    uint32 m_takeLimit = 0xFFFFFFFFu;
    bool m_refuseNext = false;
    uint32 m_dataCalls = 0;
    std::map<uint32, int32> m_sectionRtr;  // section index -> rtrID (sections read)
    std::map<int32, Resource> m_resources;
    std::map<uint64, int32> m_byId;
    int32 m_nextRtr = 0;
    int32 m_nextResident = 1000;

private:
    static uint64 Key(uint32 type, uint32 id) { return (uint64(type) << 32) | id; }
};

// How a feed went.
struct FeedResult
{
    bool finished = false;     // Finish() answered true
    uint32 calls = 0;
    uint32 maxReturned = 0;    // largest Consume result beyond the bytes offered
    bool seeked = false;
};

// Feeds `file` to `parser` the way a file system does: chunks of `chunk` bytes
// (0: whole), unconsumed bytes offered again with the next chunk appended,
// results beyond the chunk taken as a forward seek. Then Finish().
inline FeedResult FeedDrm(DRMStreamParser& parser, const std::vector<uint8>& file, uint32 chunk)
{
    FeedResult result;
    const uint32 size = uint32(file.size());
    uint32 pos = 0;
    uint32 offer = chunk ? chunk : size;
    uint32 idle = 0;
    while (pos < size && result.calls < 10000000)
    {
        const uint32 n = std::min(offer, size - pos);
        const uint32 r = parser.Consume(file.data() + pos, n, pos);
        ++result.calls;
        if (r > n)
            result.seeked = true;
        // Nothing taken: the next offer carries more bytes, as a file system's
        // buffer would after its next read.
        offer = r == 0 ? offer + (chunk ? chunk : size) : (chunk ? chunk : size);
        if (uint64(pos) + r >= size)
            pos = size;
        else
            pos += r;
        if (r == 0 && n == size - pos && offer > size)
        {
            // Everything offered and nothing taken: waiting (a stall) or stuck.
            if (++idle > 200)
                break;
            platform::SleepMilliseconds(1);
        }
    }
    result.finished = parser.Finish();
    return result;
}
} // namespace test
} // namespace kiv
