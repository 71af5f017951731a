#include "core/object/SystemObjMgr.h"

#include "core/object/ObjMgr.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

namespace
{
kiv::uint32 s_nextSystemObjMgrSerial = 1;
} // namespace

SystemObjMgr::SystemObjMgr(const ObjTypeRow* table)
    : m_pools(GetFreelistMemTag()), m_table(table), m_numTypes(0), m_serial(0)
{
    for (const ObjTypeRow* row = table; row && row->m_typeIndex != -1; ++row)
    {
        const kiv::uint32 size = m_pools.size();
        KIV_ASSERT_MSG(size < kMaxTypes, "size < 10000");
        if (size >= kMaxTypes)
            break;
        KIV_ASSERT_MSG(row->m_typeIndex == kiv::int32(size), "type table row i must carry type index i");
        m_pools.push_back(KIV_NEW(ObjMgr, GetFreelistMemTag(), *row));
    }
    m_numTypes = m_pools.size();
    m_serial = s_nextSystemObjMgrSerial++;
}

SystemObjMgr::~SystemObjMgr()
{
    for (ObjMgr* pool : m_pools)
        KIV_DELETE(pool);
}

void SystemObjMgr::Update()
{
    for (ObjMgr* pool : m_pools)
        pool->ProcessDestroyList();
}

ObjBase* SystemObjMgr::GetFirst(kiv::uint32 typeIndex)
{
    ObjMgr* pool = GetPool(typeIndex);
    return pool ? pool->GetFirst() : nullptr;
}

ObjBase* SystemObjMgr::GetNext(kiv::uint32 typeIndex)
{
    ObjMgr* pool = GetPool(typeIndex);
    return pool ? pool->GetNext() : nullptr;
}

void SystemObjMgr::DestroyAll(kiv::uint32 typeIndex)
{
    if (ObjMgr* pool = GetPool(typeIndex))
        pool->DestroyAll();
}

void SystemObjMgr::RequestDestroyAll(kiv::uint32 typeIndex)
{
    if (ObjMgr* pool = GetPool(typeIndex))
        pool->RequestDestroyAll();
}

void SystemObjMgr::PrintDestroyLists() const
{
    for (ObjMgr* pool : m_pools)
        kiv::DebugPrintf("destroy list: %d\n", int(pool->GetDestroyListSize()));
}
