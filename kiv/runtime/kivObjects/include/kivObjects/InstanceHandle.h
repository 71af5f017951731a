#pragma once
// kiv::InstanceHandle: how everything outside the instance table refers to an
// instance. {slot index, unique id}, passed by value; {0, 0} is the null
// handle. A handle resolves to the record in its slot only while that record
// carries the same unique id, so a handle kept past its instance's removal goes
// stale safely and resolves to null.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct InstanceHandle
{
    uint32 m_slot;
    uint32 m_uniqueId;

    InstanceHandle() : m_slot(0), m_uniqueId(0) {}
    InstanceHandle(uint32 slot, uint32 uniqueId) : m_slot(slot), m_uniqueId(uniqueId) {}
    // The instance's own handle, or {0, 0} for null.
    explicit InstanceHandle(const Instance* instance);

    bool IsNull() const { return m_slot == 0 && m_uniqueId == 0; }
    bool operator==(const InstanceHandle& o) const { return m_slot == o.m_slot && m_uniqueId == o.m_uniqueId; }
    bool operator!=(const InstanceHandle& o) const { return !(*this == o); }

    // The live record of this handle, or null: the unique id is not 0, the slot
    // is below kMaxInstances and the record in that slot carries the unique id.
    Instance* GetInstance() const;
};
static_assert(sizeof(InstanceHandle) == 8, "handles are two 32-bit words in save data and tool messages");
} // namespace kiv
