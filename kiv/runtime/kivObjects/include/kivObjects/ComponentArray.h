#pragma once
// kiv::ComponentArray<T>: the dense component store, one element for each of
// the kMaxInstances instance slots, addressed by the slot of an instance
// handle and keyed by the instance's unique id (key 0 = empty). For
// components that most instances have (object, drawable, hierarchy, intro,
// mesh). Never allocates; links and iteration as in DataArray (newest first).
//
// Get does not compare keys (a stale handle gets the slot's new occupant);
// callers that may hold a stale handle use TryToGet. Misuse is reported with
// the array's name and then takes the safe path noted at each operation.

#include "kivObjects/DataArray.h"
#include "kivSys/InstanceHandle.h"

namespace kiv
{
template <class T>
class ComponentArray
{
public:
    enum : uint16
    {
        kNone = 0xFFFF
    };

    ComponentArray() { ResetHeader(); }
    ~ComponentArray() { Shutdown(); }
    ComponentArray(const ComponentArray&) = delete;
    ComponentArray& operator=(const ComponentArray&) = delete;

    // Empties and names the array (an array still in use is reported and
    // zero-filled without destroying its elements).
    void Init(uint32 tag, const char* name)
    {
        KIV_UNUSED(tag);
        KIV_ASSERTF(m_count == 0, "Component Array %s: Array already built!\n", m_name);
        std::memset(m_elements, 0, sizeof(m_elements));
        m_count = 0;
        m_peak = 0;
        detail::CopyContainerName(m_name, name);
        m_usedHead = kNone;
    }

    // Constructs the element of the handle's slot. Null for the null handle,
    // a slot outside the table or a slot already in use (left untouched).
    T* Create(InstanceHandle handle)
    {
        KIV_ASSERTF(m_count < kMaxInstances,
                    "Component Array %s: Array used up all %d entries, increase corresponding Component Array size "
                    "in kivGameConfig.h\n",
                    m_name, int(kMaxInstances));
        if (handle.m_index == 0 && handle.m_uniqueId == 0)
        {
            KIV_ASSERTF(false,
                        "Component Array %s: Your instance doesn't have a ComponentID assigned. Component not "
                        "created.",
                        m_name);
            return nullptr;
        }
        if (handle.m_index >= kMaxInstances || handle.m_uniqueId == 0)
            return nullptr;
        Element& e = m_elements[handle.m_index];
        if (e.m_key != 0)
        {
            KIV_ASSERTF(false,
                        "Component Array %s: Requested to create an element an index already used. (%d of %d). "
                        "Index was %d\n",
                        m_name, int(m_count), int(kMaxInstances), int(handle.m_index));
            return nullptr;
        }
        e.m_prev = kNone;
        e.m_next = m_usedHead;
        if (m_usedHead != kNone)
            m_elements[m_usedHead].m_prev = uint16(handle.m_index);
        m_usedHead = uint16(handle.m_index);
        std::memset(e.m_value, 0, sizeof(e.m_value));
        e.m_key = handle.m_uniqueId;
        if (++m_count > m_peak)
            m_peak = m_count;
        return new (e.m_value) T();
    }

    // The element at the handle's slot, whatever its key (null only for a slot
    // outside the table).
    T* Get(InstanceHandle handle) const
    {
        if (handle.m_index >= kMaxInstances)
        {
            KIV_ASSERTF(false, "Component Array %s: ID %i is outside the range of the array!\n", m_name,
                        int(handle.m_index));
            return nullptr;
        }
        KIV_ASSERTF(handle.m_uniqueId != 0, "Component Array %s: ID %i is empty, use TryToGet to avoid!\n", m_name,
                    int(handle.m_index));
        return const_cast<T*>(ValueOf(m_elements[handle.m_index]));
    }

    // The element only when its key equals the (non-zero) unique id.
    T* TryToGet(uint32 slot, uint32 uniqueId) const
    {
        if (uniqueId == 0 || slot >= kMaxInstances || m_elements[slot].m_key != uniqueId)
            return nullptr;
        return const_cast<T*>(ValueOf(m_elements[slot]));
    }
    T* TryToGet(InstanceHandle handle) const { return TryToGet(handle.m_index, handle.m_uniqueId); }

    // {slot, key} of an element of this array.
    InstanceHandle GetID(const T* v) const
    {
        const Element* e = ElementOf(v);
        const uint32 slot = uint32(e - m_elements);
        InstanceHandle id(slot, slot < kMaxInstances ? e->m_key : 0);
        KIV_ASSERTF(slot < kMaxInstances && e->m_key != 0,
                    "Component Array Assert: ComponentArrayGetID(0x%i) for %s was empty Component or outside the "
                    "array",
                    int(id.m_uniqueId), m_name);
        return id;
    }

    // Runs the element's destructor, fills it with 0xFD and empties its slot.
    // An element that is not live here is reported and left alone.
    void Destroy(T* v)
    {
        KIV_ASSERTF(m_peak != 0, "Component Array %s: Array was never Initialized or has no elements!\n", m_name);
        const uintptr_t at = uintptr_t(v);
        const uintptr_t begin = uintptr_t(&m_elements[0]);
        const bool inside = v && at >= begin && at < uintptr_t(&m_elements[kMaxInstances]) &&
                            (at - begin) % sizeof(Element) == 0;
        if (!inside || ElementOf(v)->m_key == 0)
        {
            KIV_ASSERTF(false, "Component Array %s: Component not in this Component Array.  ID doesn't match!\n",
                        m_name);
            return;
        }
        Element* e = ElementOf(v);
        v->~T();
        std::memset(e->m_value, 0xFD, sizeof(e->m_value));
        if (e->m_prev == kNone)
            m_usedHead = e->m_next;
        else
            m_elements[e->m_prev].m_next = e->m_next;
        if (e->m_next != kNone)
            m_elements[e->m_next].m_prev = e->m_prev;
        e->m_key = 0;
        --m_count;
    }

    // Destroys every live element; count, peak and list reset.
    void Clear()
    {
        uint16 at = m_usedHead;
        while (at != kNone && at < kMaxInstances)
        {
            Element& e = m_elements[at];
            const uint16 next = e.m_next;
            Destroy(ValueOf(e));
            at = next;
        }
        m_count = 0;
        m_peak = 0;
        m_usedHead = kNone;
    }

    // Clear (when anything was ever made) and back to the unnamed state.
    void Shutdown()
    {
        if (m_peak != 0)
            Clear();
        m_count = 0;
        m_peak = 0;
        detail::CopyContainerName(m_name, detail::EmptyContainerName());
    }

    uint32 GetCount() const { return m_count; }
    uint32 GetPeak() const { return m_peak; }
    const char* GetName() const { return m_name; }
    T* GetFirst() const { return m_usedHead == uint16(kNone) ? nullptr : const_cast<T*>(ValueOf(m_elements[m_usedHead])); }
    T* GetNext(const T* v) const
    {
        const uint16 next = v ? ElementOf(v)->m_next : uint16(kNone);
        return next == uint16(kNone) || next >= kMaxInstances ? nullptr : const_cast<T*>(ValueOf(m_elements[next]));
    }
    // The key of slot `slot` (0 = empty).
    uint32 GetKey(uint32 slot) const { return slot < kMaxInstances ? m_elements[slot].m_key : 0; }

private:
    struct alignas(16) Element
    {
        alignas(T) unsigned char m_value[sizeof(T)];
        uint16 m_prev;
        uint16 m_next;
        uint32 m_key;
    };

    static const T* ValueOf(const Element& e) { return reinterpret_cast<const T*>(e.m_value); }
    static T* ValueOf(Element& e) { return reinterpret_cast<T*>(e.m_value); }
    static Element* ElementOf(const T* v) { return reinterpret_cast<Element*>(const_cast<T*>(v)); }

    void ResetHeader()
    {
        m_count = 0;
        m_peak = 0;
        m_usedHead = kNone;
        detail::CopyContainerName(m_name, detail::EmptyContainerName());
    }

    Element m_elements[kMaxInstances];
    uint32 m_count;
    uint32 m_peak;
    char m_name[kContainerNameSize];
    uint16 m_usedHead;
};
} // namespace kiv
