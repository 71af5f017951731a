#pragma once
// kiv::ComponentSparseArray<C, N>: the sparse component store for components
// that few instances have. A dense table of kMaxInstances small entries
// (addressed by the instance slot, keyed by the unique id) points into a pool
// of N components whose ids are {pool slot, unique id}. TryToGet verifies both
// keys, so a stale handle never finds the new occupant's component.
//
// Iteration follows the dense table's used list (newest instance entry
// first). Destroy fills the component with 0xFD, so a walk that destroys
// must fetch the next component first. Never allocates.

#include "kivObjects/ComponentArray.h"

namespace kiv
{
template <class C, uint32 N>
class ComponentSparseArray
{
public:
    ComponentSparseArray() : m_count(0), m_peak(0)
    {
        detail::CopyContainerName(m_name, detail::EmptyContainerName());
    }
    ~ComponentSparseArray() { Shutdown(); }
    ComponentSparseArray(const ComponentSparseArray&) = delete;
    ComponentSparseArray& operator=(const ComponentSparseArray&) = delete;

    // Builds both inner arrays as "<name> Sparse Array" and "<name> Packed
    // Array" (the plain name when it is 113 characters or longer).
    void Init(uint32 tag, const char* name)
    {
        m_count = 0;
        m_peak = 0;
        char inner[kContainerNameSize];
        ComposeName(inner, name, " Sparse Array");
        m_sparse.Init(tag, inner);
        ComposeName(inner, name, " Packed Array");
        m_packed.Init(tag, inner);
        detail::CopyContainerName(m_name, name);
    }

    // The instance's new component, or null when the pool is full or the
    // instance already has one (nothing is kept in either case).
    C* Create(InstanceHandle handle)
    {
        Packed* p = m_packed.CreateWithKey(handle.m_uniqueId);
        if (!p)
        {
            KIV_ASSERTF(false, "ComponentSparseArray %s: Failed to create Packed element\n", m_name);
            return nullptr;
        }
        const uint32 slot = m_packed.GetID(p).m_index;
        SparseEntry* entry = m_sparse.Create(handle);
        if (!entry)
        {
            KIV_ASSERTF(false, "ComponentSparseArray %s: Failed to create Sparse element\n", m_name);
            // The pool element would otherwise hold a slot with no way to reach it.
            m_packed.Destroy(p);
            return nullptr;
        }
        if (++m_count > m_peak)
            m_peak = m_count;
        entry->m_index = slot;
        p->m_owner = entry;
        return &p->m_component;
    }

    // Removes the entry and destroys the component. A pointer that is not a
    // live component of this array is reported and left alone.
    void Destroy(C* c)
    {
        if (!c)
        {
            KIV_ASSERTF(false, "Component Array %s: Element to Delete is empty, can't delete!\n", m_name);
            return;
        }
        Packed* p = PackedOf(c);
        if (!m_packed.Owns(p))
        {
            KIV_ASSERTF(false, "ComponentSparseArray %s: Data not in this Component Array.  ID doesn't match!\n",
                        m_name);
            return;
        }
        if (!p->m_owner)
        {
            KIV_ASSERTF(false, "ComponentSparseArray %s: ComponentArrayGetID Packed element was empty", m_name);
            return;
        }
        m_sparse.Destroy(p->m_owner);
        m_packed.Destroy(p);
        --m_count;
    }

    // The instance's component, reporting a missing one (then null).
    C* Get(InstanceHandle handle) const
    {
        C* c = TryToGet(handle.m_index, handle.m_uniqueId);
        KIV_ASSERTF(c != nullptr, "ComponentSparseArray %s: Get(0x%i) returned NULL. Bad news!! See previous error.\n",
                    m_name, int(handle.m_index));
        return c;
    }

    // The component only when the entry and the pool element both carry the
    // (non-zero) unique id.
    C* TryToGet(uint32 slot, uint32 uniqueId) const
    {
        const SparseEntry* entry = m_sparse.TryToGet(slot, uniqueId);
        if (!entry || entry->m_index >= N)
            return nullptr;
        Packed* p = m_packed.TryToGet(entry->m_index, uniqueId);
        return p ? &p->m_component : nullptr;
    }
    C* TryToGet(InstanceHandle handle) const { return TryToGet(handle.m_index, handle.m_uniqueId); }

    uint32 GetCount() const { return m_packed.GetCount(); }
    uint32 GetPeak() const { return m_peak; }
    const char* GetName() const { return m_name; }
    const char* GetSparseName() const { return m_sparse.GetName(); }
    const char* GetPackedName() const { return m_packed.GetName(); }

    C* GetFirst() const { return ComponentOf(m_sparse.GetFirst()); }
    C* GetNext(const C* c) const
    {
        if (!c)
            return GetFirst();
        return ComponentOf(m_sparse.GetNext(PackedOf(c)->m_owner));
    }

    // Destroys every component; both inner arrays back to their unnamed state.
    void Shutdown()
    {
        if (m_sparse.GetPeak() != 0)
            m_sparse.Clear();
        m_sparse.Shutdown();
        m_packed.Shutdown();
        m_count = 0;
        m_peak = 0;
    }

private:
    struct SparseEntry
    {
        uint32 m_index;
    };
    struct Packed
    {
        C m_component;
        SparseEntry* m_owner;
    };

    static Packed* PackedOf(const C* c)
    {
        // The component is the packed element's first member.
        return reinterpret_cast<Packed*>(const_cast<C*>(c));
    }

    C* ComponentOf(const SparseEntry* entry) const
    {
        if (!entry || entry->m_index >= N)
            return nullptr;
        Packed* p = m_packed.AtSlot(entry->m_index);
        return p ? &p->m_component : nullptr;
    }

    static void ComposeName(char* dest, const char* name, const char* suffix)
    {
        detail::CopyContainerName(dest, name);
        if (std::strlen(dest) < 113)
            std::strncat(dest, suffix, kContainerNameSize - 1 - std::strlen(dest));
    }

    ComponentArray<SparseEntry> m_sparse;
    DataArray<Packed, N> m_packed;
    uint32 m_count;
    uint32 m_peak;
    char m_name[kContainerNameSize];
};
} // namespace kiv
