#pragma once
// ObjMgr: the pool of one pooled record type. Live records are kept on a used
// list in creation order between two sentinels; a destruction request puts the
// record on the destroy list with a countdown (the pool's destroy delay), and
// the record is destroyed by the pool's update once the countdown has run out:
// with delay 0 at the next update, with delay d at the d-th update after the
// request. Records come from a block allocator of the pool (memory tag
// "Freelist 2 Mem") and go back to it, so a running game recycles them.
//
// Main thread only; nothing is locked.

#include "core/object/ObjBase.h"
#include "core/object/ObjTypeTable.h"

#include "kivSys/Assert.h"


class ObjMgr
{
public:
    enum
    {
        // The destroy list's storage is cut back to this many entries once
        // the list has needed no more for kDestroyListQuietPasses passes of
        // ProcessDestroyList in a row (a burst's storage goes again, while a
        // pool that keeps needing more does not reallocate every frame).
        kDestroyListCapacityCap = 2048,
        kDestroyListQuietPasses = 120,
    };

    explicit ObjMgr(const ObjTypeRow& row);
    // Frees the destroy list's storage and the record blocks; records still in
    // use are not destroyed one by one (this happens at shut-down only).
    ~ObjMgr();
    ObjMgr(const ObjMgr&) = delete;
    ObjMgr& operator=(const ObjMgr&) = delete;

    // Allocates a record, puts it at the end of the used list and calls
    // OnAlloc. Null when the allocation failed. The caller sets the type index.
    // (Inline with DestroyObj: every event message takes both twice.)
    ObjBase* CreateObj()
    {
        ObjBase* obj = (m_create && m_blocks) ? m_create(m_blocks) : nullptr;
        if (!obj)
            return nullptr;
        LinkNew(obj);
        if (m_hasAllocHook)
            obj->OnAlloc();
        return obj;
    }
    // CreateObj for a pool known to hold records of type T (its row's create
    // function is CreatePooledObj<T>): the same steps without the indirect calls.
    template <class T>
    T* CreateObjOf()
    {
        KIV_ASSERT_MSG(m_create == &CreatePooledObj<T>, "pool of another record type");
        if (m_create != &CreatePooledObj<T> || !m_blocks)
            return static_cast<T*>(CreateObj());
        T* obj = static_cast<T*>(CreatePooledObj<T>(m_blocks));
        if (!obj)
            return nullptr;
        LinkNew(obj);
        if (ObjOverridesOnAlloc<T>())
            obj->T::OnAlloc();
        return obj;
    }
    // Requests the record's destruction. A record already waiting prints
    // "In destroy list %x" and one not in use "Tried to destroy a dyn obj not in
    // use!!! -- %x"; both are then ignored.
    void DestroyObj(ObjBase* obj)
    {
        if (!obj)
            return;
        KIV_ASSERT_MSG(!obj->m_isInDestroyList && obj->m_isUsed, "!obj->m_isInDestroyList && obj->m_isUsed");
        if (obj->m_isInDestroyList || !obj->m_isUsed || m_destroyCount == m_destroyCapacity)
        {
            DestroyObjSlow(obj);
            return;
        }
        AppendDestroyEntry(obj);
    }
    // Carries out the due destructions, then a pending destroy-all request.
    void ProcessDestroyList();
    // Destroys every record on the used list now (waiting ones included).
    void DestroyAll();
    // Asks the next ProcessDestroyList to Reset the pool.
    void RequestDestroyAll();
    // Destroys everything: empty destroy list, empty used list, no iterator.
    void Reset();

    // Iteration over the used list in creation order. Both run the destroy
    // list first (GetNext at the end), so iterating advances countdowns.
    ObjBase* GetFirst();
    ObjBase* GetNext();
    int GetCount();

    void SetDestroyDelay(kiv::int32 delay) { m_destroyDelay = delay; }
    kiv::int32 GetDestroyDelay() const { return m_destroyDelay; }
    kiv::uint32 GetDestroyListSize() const { return m_destroyCount; }
    kiv::uint32 GetDestroyListCapacity() const { return m_destroyCapacity; }
    const char* GetName() const { return m_name; }

private:
    struct DestroyEntry
    {
        kiv::int32 m_framesToWait;
        ObjBase* m_obj;
    };

    void DestroyOne(ObjBase* obj);
    // DestroyObj's refusals and the growth of the destroy list.
    void DestroyObjSlow(ObjBase* obj);
    // Puts a record on the destroy list (room for it must exist).
    void AppendDestroyEntry(ObjBase* obj)
    {
        obj->m_isInDestroyList = 1;
        m_destroyList[m_destroyCount++] = {m_destroyDelay, obj};
        if (m_destroyCount > m_destroyPeak)
            m_destroyPeak = m_destroyCount;
    }
    // Marks a fresh record used and appends it to the used list.
    void LinkNew(ObjBase* obj)
    {
        obj->m_isUsed = 1;
        obj->m_isInDestroyList = 0;
        obj->m_next = &m_tail;
        obj->m_prev = m_tail.m_prev;
        m_tail.m_prev->m_next = obj;
        m_tail.m_prev = obj;
    }
    // Resizes the destroy list's storage to `capacity` entries (>= its count);
    // false when that failed (the list keeps its storage).
    bool ReserveDestroyList(kiv::uint32 capacity);
    // Cuts the storage back to the cap after enough quiet passes (at once
    // with `now`); records the list's length as the next pass's peak.
    void CapDestroyList(bool now);

    const char* m_name;
    ObjBase m_head;
    ObjBase m_tail;
    // The destroy list: a growable array (doubling), kept by hand because a
    // request is made for every released event message.
    DestroyEntry* m_destroyList;
    kiv::uint32 m_destroyCount;
    kiv::uint32 m_destroyCapacity;
    // The longest the list was since the last pass, and the passes in a row
    // whose peak stayed within the cap.
    kiv::uint32 m_destroyPeak;
    kiv::uint32 m_quietPasses;
    kiv::uint8 m_needToDestroyAll;
    ObjCreateFn m_create;
    ObjFreeFn m_free;
    kiv::int32 m_destroyDelay;
    bool m_hasAllocHook;
    bool m_hasFreeHook;
    ObjBase* m_iterator;
    kiv::FixedAllocator* m_blocks;
};
