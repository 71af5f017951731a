#pragma once
// SystemObjMgr: one pool (ObjMgr) per record type of a type table. Records are
// created by type index and released through the manager, which hands each to
// the pool of its type index; Update runs every pool's destroy list in type
// order. Two exist in the game: EventSysObjMgr (event messages, payload blocks,
// deferred unregistrations) and ContainerObjMgr (container nodes).
//
// Main thread only.

#include "core/object/ObjMgr.h"
#include "core/object/ObjTypeTable.h"

#include "kivSys/Array.h"


class SystemObjMgr
{
public:
    enum
    {
        kMaxTypes = 10000,
    };

    // Builds one pool per row up to the -1 row (delay 0 each).
    explicit SystemObjMgr(const ObjTypeRow* table);
    // Deletes the pools (see ObjMgr's destructor).
    virtual ~SystemObjMgr();
    SystemObjMgr(const SystemObjMgr&) = delete;
    SystemObjMgr& operator=(const SystemObjMgr&) = delete;

    // ProcessDestroyList on every pool in type order.
    virtual void Update();

    // CreateObj on pool `typeIndex`, with the type index set; null for an
    // unknown type (asserted) or a failed allocation. The debug name is not kept.
    ObjBase* Create(kiv::uint32 typeIndex, const char* debugName)
    {
        (void)debugName;
        ObjMgr* pool = GetPool(typeIndex);
        KIV_ASSERT_MSG(pool, "typeIndex < m_numTypes");
        if (!pool)
            return nullptr;
        ObjBase* obj = pool->CreateObj();
        if (obj)
            obj->m_typeIndex = kiv::uint16(typeIndex);
        return obj;
    }
    // Requests the destruction of `obj` in the pool of its type index.
    void DestroyObj(ObjBase* obj)
    {
        if (!obj)
            return;
        ObjMgr* pool = GetPool(obj->m_typeIndex);
        KIV_ASSERT_MSG(pool, "obj->m_typeIndex < m_numTypes");
        if (pool)
            pool->DestroyObj(obj);
    }

    ObjBase* GetFirst(kiv::uint32 typeIndex);
    ObjBase* GetNext(kiv::uint32 typeIndex);
    void DestroyAll(kiv::uint32 typeIndex);
    void RequestDestroyAll(kiv::uint32 typeIndex);
    // Writes "destroy list: %d" per pool.
    void PrintDestroyLists() const;

    // The pool of `typeIndex`, null when out of range.
    ObjMgr* GetPool(kiv::uint32 typeIndex) const { return typeIndex < m_numTypes ? m_pools[typeIndex] : nullptr; }
    kiv::uint32 GetNumTypes() const { return m_numTypes; }
    kiv::uint32 GetSerial() const { return m_serial; }

private:
    kiv::Array<ObjMgr*> m_pools;
    const ObjTypeRow* m_table;
    kiv::uint32 m_numTypes;
    kiv::uint32 m_serial;
};
