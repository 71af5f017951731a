#pragma once
// kiv::ScriptArray<T>: the counted array reference of script type records. It
// is one pointer to the first element; the element count is the 32-bit word
// just before it. A null pointer, or one with bit 0 set (the value 1 stands
// for "cleared"), is the empty array. The view owns nothing: the elements lie
// in the block of the record that holds the reference.

#include "kivSys/Assert.h"

namespace kiv
{
template <class T>
class ScriptArray
{
public:
    bool empty() const { return Size() == 0; }
    uint32 Size() const { return IsEmptyRef() ? 0 : reinterpret_cast<const uint32*>(m_data)[-1]; }
    uint32 size() const { return Size(); }

    T* Data() const { return IsEmptyRef() ? nullptr : m_data; }
    T* begin() const { return Data(); }
    T* end() const
    {
        T* data = Data();
        return data ? data + Size() : data;
    }
    // Asserts the index; callers that read indices out of records check them
    // against Size() first.
    T& operator[](uint32 index) const
    {
        KIV_ASSERT(index < Size());
        return m_data[index];
    }

    // Points at `first`, whose count word must precede it (null: empty).
    void Set(T* first) { m_data = first; }
    // Marks the array empty without touching its elements.
    void Clear() { m_data = reinterpret_cast<T*>(uintptr_t(1)); }

    T* m_data;

private:
    bool IsEmptyRef() const { return !m_data || (reinterpret_cast<uintptr_t>(m_data) & 1) != 0; }
};
static_assert(sizeof(ScriptArray<int>) == 4, "records hold arrays as one reference");
} // namespace kiv
