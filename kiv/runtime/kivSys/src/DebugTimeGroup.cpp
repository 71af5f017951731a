#include "kivSys/DebugTimeGroup.h"

#include "kivSys/Alloc.h"
#include "kivSys/DebugTimeDatabase.h"
#include "kivSys/DebugTimer.h"

#include <strings.h>
#include <cstring>

namespace kiv
{
namespace
{
// Process-wide group list; a plain pointer so that it is valid before any static
// constructor runs (records are static objects of many modules).
DebugTimeGroup* s_groups = nullptr;
DebugTimeGroup::EnableHook s_enableHook = nullptr;

void NotifyGroupsChanged()
{
    if (DebugTimeDatabase* db = DebugTimeDatabase::GetIfCreated())
        db->RebuildGroupNames();
}
} // namespace

DebugTimeGroup::DebugTimeGroup(const char* name)
    : m_name(name ? name : ""), m_ownsName(false), m_enabled(false), m_records(nullptr), m_recordArray(nullptr),
      m_recordLabels(nullptr), m_prev(nullptr), m_next(nullptr)
{
    // Heap texts may be freed by their owner: keep a copy of those.
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (name && heap && heap->InAddressSpace(name))
    {
        const uint32 size = uint32(std::strlen(name)) + 1;
        if (char* copy = static_cast<char*>(KIV_ALLOC(heap, size, kMemTagDebug)))
        {
            std::memcpy(copy, name, size);
            m_name = copy;
            m_ownsName = true;
        }
    }
    m_next = s_groups;
    if (s_groups)
        s_groups->m_prev = this;
    s_groups = this;
}

DebugTimeGroup::~DebugTimeGroup()
{
    if (m_prev)
        m_prev->m_next = m_next;
    else if (s_groups == this)
        s_groups = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
    if (m_ownsName)
        KIV_FREE(Alloc::GetDefaultAllocator(), const_cast<char*>(m_name));
    m_name = nullptr;
    // The name list handed to the option points at our name: drop it from there.
    NotifyGroupsChanged();
}

DebugTimeGroup* DebugTimeGroup::Find(const char* name)
{
    if (!name)
        return nullptr;
    for (DebugTimeGroup* g = s_groups; g; g = g->m_next)
    {
        if (std::strcmp(g->m_name, name) == 0)
            return g;
    }
    return nullptr;
}

DebugTimeGroup* DebugTimeGroup::FindNoCase(const char* name)
{
    if (!name)
        return nullptr;
    for (DebugTimeGroup* g = s_groups; g; g = g->m_next)
    {
        if (strcasecmp(g->m_name, name) == 0)
            return g;
    }
    return nullptr;
}

DebugTimeGroup* DebugTimeGroup::FindOrCreate(const char* name)
{
    if (DebugTimeGroup* found = Find(name))
        return found;
    DebugTimeGroup* group = KIV_NEW(DebugTimeGroup, kMemTagDebug, name);
    if (group)
        NotifyGroupsChanged();
    return group;
}

DebugTimeGroup* DebugTimeGroup::GetFirst()
{
    return s_groups;
}

void DebugTimeGroup::SetEnableHook(EnableHook hook)
{
    s_enableHook = hook;
}

void DebugTimeGroup::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (s_enableHook)
        s_enableHook(this);
    DebugTimeDatabase* db = DebugTimeDatabase::GetIfCreated();
    if (!enabled || !db)
        return;
    if (m_recordArray)
    {
        for (const DebugTimeRecordEntry* e = m_recordArray; e->m_record; ++e)
        {
            DebugTimeGroup* other = e->m_record->GetGroup();
            if (other && other != this)
                other->SetEnabled(true);
        }
    }
    db->RequestReset();
}

void DebugTimeGroup::LinkRecord(DebugTimeRecord* record)
{
    record->m_prev = nullptr;
    record->m_next = m_records;
    if (m_records)
        m_records->m_prev = record;
    m_records = record;
}

void DebugTimeGroup::UnlinkRecord(DebugTimeRecord* record)
{
    if (record->m_prev)
        record->m_prev->m_next = record->m_next;
    else if (m_records == record)
        m_records = record->m_next;
    if (record->m_next)
        record->m_next->m_prev = record->m_prev;
    record->m_prev = record->m_next = nullptr;
}

const char* DebugTimeGroup::GetRecordLabel(uint32 index) const
{
    if (!m_recordArray)
        return nullptr;
    for (uint32 i = 0; i < index; ++i)
    {
        if (!m_recordArray[i].m_record)
            return nullptr;
    }
    const DebugTimeRecord* record = m_recordArray[index].m_record;
    if (!record)
        return nullptr;
    if (m_recordLabels && m_recordLabels[index])
        return m_recordLabels[index];
    return record->GetName();
}

DebugTimeGroupHolder::DebugTimeGroupHolder(const char* groupName, const DebugTimeRecordEntry* records,
                                           const char* const* labels)
    : m_group(DebugTimeGroup::FindOrCreate(groupName))
{
    if (m_group)
    {
        m_group->SetRecordArray(records);
        m_group->SetRecordLabels(labels);
    }
}
} // namespace kiv
