#pragma once
// kiv::DataArray<T, N>: a fixed slot array with a free list whose elements
// carry their own 64-bit id {slot index, key}. It holds the instance table and
// the pools inside every ComponentSparseArray. It never allocates: the N
// elements are part of the object.
//
// Keys come from the array's key tag, drawn at random by Init and counted up
// by one per creation, so an id made before a slot was freed (or before Clear)
// never matches the element made after it. Keys are never 0 nor 0xFFFFFFFF.
//
// The used list is doubly linked through 16-bit links (0xFFFF = none); a new
// element goes to its head, so iteration runs newest first. Destroying an
// element leaves its own links untouched, so a walk may destroy the element it
// stands on and still read its `next`.
//
// Misuse (full array, never initialised, a foreign or stale id) is reported
// through the assertion service with the array's name; the operation then
// takes the safe path given with it. Main thread only; no locks.

#include "kivObjects/ObjectConfig.h"

#include "kivAnim/FastRandom.h"
#include "kivSys/Assert.h"

#include <cstring>
#include <new>

namespace kiv
{
// A DataArray element id: {slot index, key}; {0, 0} names no element.
struct DataArrayId
{
    uint32 m_index;
    uint32 m_key;

    bool IsEmpty() const { return m_index == 0 && m_key == 0; }
    bool operator==(const DataArrayId& o) const { return m_index == o.m_index && m_key == o.m_key; }
    bool operator!=(const DataArrayId& o) const { return !(*this == o); }
};

namespace detail
{
// Copies `name` into a container's name field (at most kContainerNameSize - 1
// characters, always terminated).
inline void CopyContainerName(char* dest, const char* name)
{
    const char* src = name ? name : "";
    const size_t n = strnlen(src, kContainerNameSize - 1);
    std::memcpy(dest, src, n);
    dest[n] = 0;
}

inline const char* EmptyContainerName()
{
    return "-Empty-\n";
}
} // namespace detail

template <class T, uint32 N>
class DataArray
{
public:
    static_assert(N > 0 && N < 0xFFFF, "links are 16-bit with 0xFFFF as the end");
    enum : uint16
    {
        kNone = 0xFFFF
    };

    DataArray() { ResetHeader(); }
    ~DataArray() { Shutdown(); }
    DataArray(const DataArray&) = delete;
    DataArray& operator=(const DataArray&) = delete;

    // Empties and names the array and draws a new key tag. `tag` is the owning
    // manager's memory tag (kept for reports; the storage is static). An array
    // that still holds elements is reported and zero-filled without destroying them.
    void Init(uint32 tag, const char* name)
    {
        KIV_UNUSED(tag);
        KIV_ASSERTF(m_count == 0, "Data Array %s: Array already built!\n", m_name);
        std::memset(m_elements, 0, sizeof(m_elements));
        m_count = 0;
        m_highWater = 0;
        m_freeHead = 0;
        detail::CopyContainerName(m_name, name);
        const uint32 h = FastRandom::NextHigh();
        m_nextKey = (h ^ 0xF0000000u) | 0xD0000000u;
        m_initialised = true;
        m_usedHead = kNone;
    }

    // A new element (zero-filled, then T constructed), or null when the array
    // is full or was never initialised.
    T* Create()
    {
        if (m_count >= N)
        {
            KIV_ASSERTF(false, "Data Array %s: I'm full, increase my Max size from when you created me!\n", m_name);
            return nullptr;
        }
        if (!m_initialised)
        {
            KIV_ASSERTF(false, "Data Array %s: Data Array was never Init()!\n", m_name);
            return nullptr;
        }
        KIV_ASSERTF(m_freeHead <= m_highWater,
                    "Data Array %s: Invalid state, next element in freelist is too big for Index type.\n", m_name);
        uint32 slot;
        if (m_count == m_highWater)
        {
            slot = m_highWater++;
            m_freeHead = m_highWater;
        }
        else
        {
            slot = m_freeHead;
            if (slot >= N)
                return nullptr; // a broken free list: refuse rather than write outside
            m_freeHead = m_elements[slot].m_id.m_index;
        }
        Element& e = m_elements[slot];
        std::memset(e.m_value, 0, sizeof(e.m_value));
        e.m_id.m_index = slot;
        e.m_id.m_key = TakeKey();
        LinkAtHead(uint16(slot));
        ++m_count;
        return new (e.m_value) T();
    }

    // Create, then the new element's key becomes `key` (the array's own key
    // counter still advanced). A key of 0 is reported and used.
    T* CreateWithKey(uint32 key)
    {
        KIV_ASSERTF(key != 0, "Data Array %s:  Tried to create an element with an invalid key!\n", m_name);
        T* pNewElement = Create();
        KIV_ASSERT(pNewElement);
        if (!pNewElement)
            return nullptr;
        ElementOf(pNewElement)->m_id.m_key = key;
        return pNewElement;
    }

    // The element whose stored id is exactly {index, key}, else null.
    T* TryToGet(uint32 index, uint32 key) const
    {
        if ((index == 0 && key == 0) || index >= N)
            return nullptr;
        const Element& e = m_elements[index];
        if (e.m_id.m_index != index || e.m_id.m_key != key || key == 0)
            return nullptr;
        return const_cast<T*>(ValueOf(e));
    }
    T* TryToGet(DataArrayId id) const { return TryToGet(id.m_index, id.m_key); }

    // The element at the id's index without comparing keys (callers that may
    // hold a stale id use TryToGet). Null for an index outside the array.
    T* GetElement(DataArrayId id) const
    {
        KIV_ASSERTF(m_initialised, "Data Array %s: Data Array was never Init()!\n", m_name);
        if (id.m_index >= N)
        {
            KIV_ASSERTF(false, "Data Array %s: ID %i is outside the range of the array!\n", m_name, int(id.m_index));
            return nullptr;
        }
        if (id.m_index >= m_highWater)
        {
            KIV_ASSERTF(false, "Data Array %s: ID %i is outside the ever-used part of the array!\n", m_name,
                        int(id.m_index));
            KIV_ASSERTF(false, "Data Array %s: Requested ID %i is too big for the array!\n", m_name, int(id.m_index));
        }
        return const_cast<T*>(ValueOf(m_elements[id.m_index]));
    }

    // The element's stored id. `e` must be an element of this array.
    DataArrayId GetID(const T* e) const
    {
        KIV_ASSERTF(m_highWater != 0, "Data Array %s: Array was never Initialized or has no elements!\n", m_name);
        const Element* el = ElementOf(e);
        KIV_ASSERTF(!el->m_id.IsEmpty(), "Data Array %s: ID is empty, use TryToGet to avoid!\n", m_name);
        KIV_ASSERTF(el->m_id.m_index < m_highWater, "Data Array %s: Requested ID %i is too big for the array!\n",
                    m_name, int(el->m_id.m_index));
        return el->m_id;
    }

    // True when `e` points at a live element of this array.
    bool Owns(const T* e) const
    {
        const uintptr_t at = uintptr_t(e);
        const uintptr_t begin = uintptr_t(&m_elements[0]);
        if (!e || at < begin || at >= uintptr_t(&m_elements[N]) || (at - begin) % sizeof(Element) != 0)
            return false;
        const uint32 slot = uint32((at - begin) / sizeof(Element));
        const DataArrayId id = m_elements[slot].m_id;
        return id.m_index == slot && id.m_key != 0 && slot < m_highWater;
    }

    // Runs T's destructor, fills the value with 0xFD and frees the slot. An
    // element that is not live in this array is reported and left alone.
    void Destroy(T* e)
    {
        if (!Owns(e))
        {
            KIV_ASSERTF(false, "Data Array %s: Data not in this data array.  ID doesn't match!\n", m_name);
            return;
        }
        Element* el = ElementOf(e);
        const uint32 slot = el->m_id.m_index;
        e->~T();
        std::memset(el->m_value, 0xFD, sizeof(el->m_value));
        el->m_id.m_index = m_freeHead;
        el->m_id.m_key = 0;
        m_freeHead = slot;
        Unlink(*el);
        --m_count;
    }

    // Destroys every live element (newest first); slots start again at 0,
    // keys keep counting.
    void Clear()
    {
        uint16 at = m_usedHead;
        while (at != kNone && at < N)
        {
            Element& el = m_elements[at];
            const uint16 next = el.m_next;
            Destroy(ValueOf(el));
            at = next;
        }
        m_count = 0;
        m_highWater = 0;
        m_freeHead = 0;
        m_usedHead = kNone;
    }

    // Back to the constructor's state when the array ever held an element
    // (storage filled with 0xFD); an array that never did is left as it is.
    void Shutdown()
    {
        if (m_highWater == 0)
            return;
        Clear();
        std::memset(m_elements, 0xFD, sizeof(m_elements));
        ResetHeader();
    }

    uint32 GetCount() const { return m_count; }
    uint32 GetHighWater() const { return m_highWater; }
    uint32 GetFreeHead() const { return m_freeHead; }
    uint32 GetCapacity() const { return N; }
    const char* GetName() const { return m_name; }
    bool IsInitialised() const { return m_initialised; }

    T* GetFirst() const { return m_usedHead == uint16(kNone) ? nullptr : const_cast<T*>(ValueOf(m_elements[m_usedHead])); }
    T* GetNext(const T* e) const
    {
        const uint16 next = e ? ElementOf(e)->m_next : uint16(kNone);
        return next == uint16(kNone) || next >= N ? nullptr : const_cast<T*>(ValueOf(m_elements[next]));
    }
    // Slot of an element of this array (its position).
    uint32 SlotOf(const T* e) const { return uint32(ElementOf(e) - m_elements); }
    // Link words of an element (the instance list walks them).
    uint16 GetNextSlot(const T* e) const { return ElementOf(e)->m_next; }
    uint16 GetUsedHead() const { return m_usedHead; }
    T* AtSlot(uint32 slot) const { return slot < N ? const_cast<T*>(ValueOf(m_elements[slot])) : nullptr; }

private:
    struct alignas(16) Element
    {
        alignas(T) unsigned char m_value[sizeof(T)];
        uint16 m_prev;
        uint16 m_next;
        uint32 m_spare;
        DataArrayId m_id;
    };

    static const T* ValueOf(const Element& e) { return reinterpret_cast<const T*>(e.m_value); }
    static T* ValueOf(Element& e) { return reinterpret_cast<T*>(e.m_value); }
    static Element* ElementOf(const T* v) { return reinterpret_cast<Element*>(const_cast<T*>(v)); }

    void ResetHeader()
    {
        m_count = 0;
        m_highWater = 0;
        m_freeHead = 0;
        m_nextKey = 1;
        m_initialised = false;
        m_usedHead = kNone;
        detail::CopyContainerName(m_name, detail::EmptyContainerName());
    }

    // The next key: never 0 nor 0xFFFFFFFF, whatever tag Init drew (a tag of
    // 0xFFFFFFFF would otherwise hand out that key and then 0).
    uint32 TakeKey()
    {
        if (m_nextKey == 0 || m_nextKey == 0xFFFFFFFFu)
            m_nextKey = 1;
        const uint32 key = m_nextKey++;
        if (m_nextKey == 0xFFFFFFFFu)
            m_nextKey = 1;
        return key;
    }

    void LinkAtHead(uint16 slot)
    {
        Element& e = m_elements[slot];
        e.m_prev = kNone;
        e.m_next = m_usedHead;
        if (m_usedHead != kNone)
            m_elements[m_usedHead].m_prev = slot;
        m_usedHead = slot;
    }

    void Unlink(const Element& e)
    {
        if (e.m_prev == kNone)
            m_usedHead = e.m_next;
        else
            m_elements[e.m_prev].m_next = e.m_next;
        if (e.m_next != kNone)
            m_elements[e.m_next].m_prev = e.m_prev;
    }

    Element m_elements[N];
    uint32 m_count;
    uint32 m_highWater;
    uint32 m_nextKey;
    bool m_initialised;
    uint32 m_freeHead;
    char m_name[kContainerNameSize];
    uint16 m_usedHead;
};
} // namespace kiv
