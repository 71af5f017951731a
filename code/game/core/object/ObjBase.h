#pragma once
// ObjBase: the base of every pooled record of the core services (event
// messages, payload blocks, deferred unregistrations, container nodes). The
// fields are the bookkeeping of the pool that owns the record (ObjMgr.h): the
// record sits on its pool's used list from creation until its destruction,
// which a pool carries out only at its next update (or a number of updates
// later), so a record handed out during a frame stays readable until then.

#include "kivSys/Types.h"

class ObjBase
{
public:
    // Both flags, the type index and both links zero.
    ObjBase() : m_isUsed(0), m_isInDestroyList(0), m_typeIndex(0), m_next(nullptr), m_prev(nullptr) {}
    virtual ~ObjBase() {}
    // Called when the record is taken into use (after it joined the used list).
    virtual void OnAlloc() {}
    // Called just before the record is destroyed.
    virtual void OnFree() {}
    // A hook with one argument that no part of the core services calls.
    virtual void OnNotify(kiv::uint32) {}

    // 1 while the record is on its pool's used list.
    kiv::uint8 m_isUsed;
    // 1 from the destruction request until the destruction.
    kiv::uint8 m_isInDestroyList;
    // The record's row in its SystemObjMgr's type table.
    kiv::uint16 m_typeIndex;
    // Links of the pool's used list (not of any container the record is in).
    ObjBase* m_next;
    ObjBase* m_prev;
};
static_assert(sizeof(ObjBase) == 16, "pooled records: vtable, flags, type index and two links");
