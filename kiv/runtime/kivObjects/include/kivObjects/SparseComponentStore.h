#pragma once
// kiv::SparseComponentStore<C, N, Pos>: a component kind's sparse array and
// its position in the instances' component table, kept in step: creating an
// instance's component enters it at the position, destroying it clears the
// position. What every sparse component manager of this module does.

#include "kivObjects/ComponentDebugDisplay.h"
#include "kivObjects/ComponentSparseArray.h"
#include "kivObjects/Instance.h"

#include "kivSys/Alloc.h"

namespace kiv
{
template <class C, uint32 N, int32 Pos>
class SparseComponentStore
{
public:
    // Builds the array; `tagName` is the manager's header name (a string
    // that lives for the whole run).
    void Build(const char* tagName, const char* arrayName)
    {
        m_array.Init(Alloc::AddMemTag(tagName), arrayName);
        ComponentStoreRegistry::Register(arrayName, &m_array, &CountOf, &PeakOf);
    }
    void Shutdown()
    {
        ComponentStoreRegistry::Unregister(&m_array);
        m_array.Shutdown();
    }

    // The instance's new component, entered in its table; null when the
    // array is full or the instance has one.
    C* Create(Instance* instance)
    {
        C* c = m_array.Create(instance->GetHandle());
        if (c)
            instance->SetTableEntry(Pos, c);
        return c;
    }
    void Destroy(Instance* instance)
    {
        if (C* c = m_array.TryToGet(instance->GetHandle()))
            m_array.Destroy(c);
        instance->SetTableEntry(Pos, nullptr);
    }
    C* Get(const Instance* instance) const { return instance ? m_array.TryToGet(instance->GetHandle()) : nullptr; }
    ComponentSparseArray<C, N>& Array() { return m_array; }

private:
    static uint32 CountOf(const void* store) { return static_cast<const ComponentSparseArray<C, N>*>(store)->GetCount(); }
    static uint32 PeakOf(const void* store) { return static_cast<const ComponentSparseArray<C, N>*>(store)->GetPeak(); }
    ComponentSparseArray<C, N> m_array;
};
} // namespace kiv
