#pragma once
// kiv::InstanceHandle: how everything outside the instance table refers to a
// world instance. {instance table index, unique id}, passed by value; {0, 0}
// is the null handle. A handle resolves to the record in its slot only while
// that record carries the same unique id, so a handle kept past its
// instance's removal goes stale safely and resolves to null.
//
// The instance table sits above this module: the two members that need it
// (resolution and the handle of an instance record) are defined by it
// (kivObjects); code of the lower modules only stores and compares handles.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct InstanceHandle
{
    uint32 m_index;
    uint32 m_uniqueId;

    InstanceHandle() : m_index(0), m_uniqueId(0) {}
    InstanceHandle(uint32 index, uint32 uniqueId) : m_index(index), m_uniqueId(uniqueId) {}
    // The instance's own handle, or {0, 0} for null.
    explicit InstanceHandle(const Instance* instance);

    bool IsNull() const { return m_index == 0 && m_uniqueId == 0; }
    bool operator==(const InstanceHandle& o) const { return m_index == o.m_index && m_uniqueId == o.m_uniqueId; }
    bool operator!=(const InstanceHandle& o) const { return !(*this == o); }

    // The live record of this handle, or null: the unique id is not 0, the
    // index is below the table's size and the record there carries the id.
    Instance* GetInstance() const;
};
static_assert(sizeof(InstanceHandle) == 8, "handles are two 32-bit words in save data and tool messages");
} // namespace kiv
