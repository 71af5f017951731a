#pragma once
// A section handler for loader tests: shares resources by id (rtrID = id),
// keeps their bytes and counts what it is given.

#include "kivResource/ResolveSection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace kiv
{
namespace test
{
// A handler that shares resources by id (rtrID = id) and counts what it is
// given; installed for the general and object types.
class CountingSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    struct Resource
    {
        std::vector<uint8> data;
        uint32 refs = 0;
        uint32 bytes = 0;
        uint32 ready = 0;
    };

    int32 StartResource(uint32 id, uint16, uint32 size, bool& alreadyResident) override
    {
        Resource& r = m_resources[id];
        alreadyResident = r.refs != 0;
        if (!alreadyResident)
            r.data.assign(size, 0);
        ++r.refs;
        return int32(id);
    }
    void ReleaseResource(int32 rtrID) override
    {
        auto it = m_resources.find(uint32(rtrID));
        ASSERT_NE(m_resources.end(), it);
        if (--it->second.refs == 0)
            m_resources.erase(it);
    }
    void HandleResourceCancel(int32 rtrID) override
    {
        ++m_cancels;
        ReleaseResource(rtrID);
    }
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override
    {
        Resource& r = m_resources[uint32(rtrID)];
        EXPECT_LE(uint64(offset) + size, r.data.size());
        std::memcpy(r.data.data() + offset, data, size);
        r.bytes += size;
        return size;
    }
    void HandleResourceRelocated(int32, const DRMSectionHeader&) override {}
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader&) override { ++m_resources[uint32(rtrID)].ready; }
    void* GetBaseResourcePointer(int32 rtrID) override
    {
        auto it = m_resources.find(uint32(rtrID));
        return it == m_resources.end() ? nullptr : it->second.data.data();
    }
    uint32 GetResourceSize(int32 rtrID) override
    {
        auto it = m_resources.find(uint32(rtrID));
        return it == m_resources.end() ? 0 : uint32(it->second.data.size());
    }
    uint32 GetRefCount(int32 rtrID) override { return GetRefCountById(uint32(rtrID)); }
    uint32 GetRefCountById(uint32 id) override
    {
        auto it = m_resources.find(id);
        return it == m_resources.end() ? 0 : it->second.refs;
    }
    int32 FindResource(uint32 id) override { return m_resources.count(id) ? int32(id) : INVALID_RTRID; }

    const Resource* Find(uint32 id) const
    {
        auto it = m_resources.find(id);
        return it == m_resources.end() ? nullptr : &it->second;
    }
    std::map<uint32, Resource> m_resources;
    uint32 m_cancels = 0;
};

} // namespace test
} // namespace kiv
