#pragma once
// kiv::ComponentArray: the small part of the component object system that
// script components use (with kiv::ISavableComponent, their base). The
// component system proper lives above the script machine; it takes this over
// in place.
//
// A ComponentArray holds up to N components of one type in place, one per
// instance slot, each entry with the id of its owning instance and the links
// of the array's used list. Misuse is reported on the default trace log and
// changes nothing. Main thread only.

#include "kivScript/ISavableComponent.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Types.h"

#include <new>
#include <string.h>

namespace kiv
{
template <class T, uint32 N>
class ComponentArray
{
public:
    enum : uint32
    {
        kNone = 0xFFFFFFFFu,
        kMaxName = 128,
    };

    ComponentArray() : m_count(0), m_head(kNone), m_built(false)
    {
        memset(static_cast<void*>(m_entries), 0, sizeof(m_entries));
        SetName("-Empty-\n");
    }
    // Destroys nothing: the owner's shut-down clears the array while the
    // services its components use still exist.
    ~ComponentArray() {}

    // Copies `name` (at most 128 characters), clears every entry and empties
    // the used list. An array still holding components is reported and kept.
    void Init(const char* name)
    {
        if (m_count != 0)
        {
            DebugPrintf("Component Array %s: Array already built!\n", m_name);
            return;
        }
        SetName(name ? name : "");
        memset(static_cast<void*>(m_entries), 0, sizeof(m_entries));
        for (Entry& e : m_entries)
            e.m_prev = e.m_next = kNone;
        m_head = kNone;
        m_count = 0;
        m_built = true;
    }

    // The component at `index`, or null when the entry is unused.
    T* Get(uint32 index) { return index < N && m_entries[index].m_owner != 0 ? Component(index) : nullptr; }

    // Constructs a component at `index` for the owner `ownerId` (not 0).
    // Null, reported, for an index beyond the array, an entry in use, an
    // owner without id or an array that was never initialised.
    T* Create(uint32 index, uint32 ownerId)
    {
        if (!m_built || index >= N || ownerId == 0 || m_entries[index].m_owner != 0)
        {
            DebugPrintf("Component Array %s: cannot create a component at %u for owner %u\n", m_name, index,
                        ownerId);
            return nullptr;
        }
        Entry& e = m_entries[index];
        T* component = new (e.m_storage) T();
        e.m_owner = ownerId;
        e.m_prev = kNone;
        e.m_next = m_head;
        if (m_head != kNone)
            m_entries[m_head].m_prev = index;
        m_head = index;
        ++m_count;
        return component;
    }

    // Runs the component's destructor, fills its bytes with 0xFD, unlinks the
    // entry and clears its owner. A component not in this array, or one whose
    // owner id does not match, is reported and left alone.
    void Destroy(T* component, uint32 ownerId)
    {
        if (m_count == 0)
        {
            DebugPrintf("Component Array %s: Array was never Initialized or has no elements!\n", m_name);
            return;
        }
        const uint32 index = IndexOf(component);
        if (index >= N || m_entries[index].m_owner != ownerId || ownerId == 0)
        {
            DebugPrintf("Component Array %s: Component not in this Component Array.  ID doesn't match!\n", m_name);
            return;
        }
        DestroyAt(index);
    }

    // Destroys every component on the used list.
    void Clear()
    {
        while (m_head != kNone)
            DestroyAt(m_head);
        m_count = 0;
    }

    // Clears when components remain, then resets the count and the name.
    void Shutdown()
    {
        if (m_count != 0)
            Clear();
        m_count = 0;
        m_built = false;
        SetName("-Empty-\n");
    }

    uint32 GetCount() const { return m_count; }
    const char* GetName() const { return m_name; }
    uint32 GetCapacity() const { return N; }
    // The owner id stored at `index` (0: unused or out of range).
    uint32 GetOwner(uint32 index) const { return index < N ? m_entries[index].m_owner : 0; }

private:
    struct Entry
    {
        alignas(T) uint8 m_storage[sizeof(T)];
        uint32 m_prev;
        uint32 m_next;
        uint32 m_owner;
    };

    T* Component(uint32 index) { return reinterpret_cast<T*>(m_entries[index].m_storage); }

    uint32 IndexOf(const T* component) const
    {
        const uint8* p = reinterpret_cast<const uint8*>(component);
        const uint8* first = m_entries[0].m_storage;
        if (!component || p < first)
            return kNone;
        const uint32 offset = uint32(p - first);
        if (offset % sizeof(Entry) != 0)
            return kNone;
        return offset / sizeof(Entry);
    }

    void DestroyAt(uint32 index)
    {
        Entry& e = m_entries[index];
        Component(index)->~T();
        memset(e.m_storage, 0xFD, sizeof(e.m_storage));
        if (e.m_prev != kNone)
            m_entries[e.m_prev].m_next = e.m_next;
        else
            m_head = e.m_next;
        if (e.m_next != kNone)
            m_entries[e.m_next].m_prev = e.m_prev;
        e.m_prev = e.m_next = kNone;
        e.m_owner = 0;
        --m_count;
    }

    void SetName(const char* name)
    {
        strncpy(m_name, name, kMaxName);
        m_name[kMaxName] = 0;
    }

    Entry m_entries[N];
    uint32 m_count;
    uint32 m_head;
    bool m_built;
    char m_name[kMaxName + 1];
};
} // namespace kiv
