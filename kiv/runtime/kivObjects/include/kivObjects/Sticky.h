#pragma once
// Stickies: persistent named values of an instance or of the whole game,
// keyed by a sticky id {category, first word, name symbol}. The game's sticky
// manager owns them (it also saves them); until it installs its store, a
// small table here keeps them for the run. A sticky object binds to its id
// on Init and unbinds when destroyed. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct StickyID
{
    enum Category : uint8
    {
        kGlobal = 4,
        kInstance = 5,
    };
    uint8 m_category;
    int32 m_first;  // global: the owner id; instance: the intro id
    int32 m_second; // instance: the owner id (or the intro's override)
    uint16 m_name;
};

// Where sticky values live.
class IStickyStore
{
public:
    enum Kind : int32
    {
        kBool = 0,
        kInt = 1,
        kFloat = 2,
    };
    virtual ~IStickyStore() {}
    // The value of the id as a float of its kind; false when none is stored
    // (the value then reads as 0).
    virtual bool Read(const StickyID& id, int32 kind, float& value);
    virtual void Write(const StickyID& id, int32 kind, float value);
    virtual void Bind(const StickyID& id) { KIV_UNUSED(id); ++m_bound; }
    virtual void Unbind(const StickyID& id) { KIV_UNUSED(id); --m_bound; }
    int32 GetBoundCount() const { return m_bound; }
    // Forgets every value of the default table.
    void Clear();

    static IStickyStore* Get();
    static void Set(IStickyStore* store);

protected:
    int32 m_bound = 0;
};

template <class T>
class StickyBase
{
public:
    StickyBase() = default;
    StickyBase(const StickyBase&) = delete;
    StickyBase& operator=(const StickyBase&) = delete;
    ~StickyBase()
    {
        if (m_bound)
            IStickyStore::Get()->Unbind(m_id);
    }
    void Init(const StickyID& id)
    {
        if (m_bound)
            IStickyStore::Get()->Unbind(m_id);
        m_id = id;
        m_bound = true;
        IStickyStore::Get()->Bind(m_id);
    }
    T Get() const
    {
        float v = 0.0f;
        IStickyStore::Get()->Read(m_id, Kind(), v);
        return T(v);
    }
    static int32 Kind();

private:
    StickyID m_id = {};
    bool m_bound = false;
};

template <>
inline int32 StickyBase<bool>::Kind()
{
    return IStickyStore::kBool;
}
template <>
inline bool StickyBase<bool>::Get() const
{
    float v = 0.0f;
    IStickyStore::Get()->Read(m_id, Kind(), v);
    return v != 0.0f;
}
template <>
inline int32 StickyBase<int>::Kind()
{
    return IStickyStore::kInt;
}
template <>
inline int32 StickyBase<float>::Kind()
{
    return IStickyStore::kFloat;
}
} // namespace kiv
