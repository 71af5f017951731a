#include "core/event/EventSysObjMgr.h"

#include "core/event/EventMsg.h"
#include "core/object/ObjMgr.h"

namespace
{
const ObjTypeRow kEventSysObjTypes[] = {
    OBJ_TYPE_ROW(kObjSafePayloadBlock8, SafePayloadBlock8),
    OBJ_TYPE_ROW(kObjSafePayloadBlock16, SafePayloadBlock16),
    OBJ_TYPE_ROW(kObjSafePayloadBlock32, SafePayloadBlock32),
    OBJ_TYPE_ROW(kObjSafePayloadBlock64, SafePayloadBlock64),
    OBJ_TYPE_ROW(kObjSafePayloadBlock128, SafePayloadBlock128),
    OBJ_TYPE_ROW(kObjSafePayloadBlock256, SafePayloadBlock256),
    OBJ_TYPE_ROW(kObjSafePayloadBlock512, SafePayloadBlock512),
    OBJ_TYPE_ROW(kObjSafePayloadBlock1024, SafePayloadBlock1024),
    OBJ_TYPE_ROW(kObjSafePayloadBlock2048, SafePayloadBlock2048),
    OBJ_TYPE_ROW(kObjSafePayloadBlock4096, SafePayloadBlock4096),
    OBJ_TYPE_ROW(kObjSafePayloadBlock8192, SafePayloadBlock8192),
    OBJ_TYPE_ROW(kObjSafePayloadBlock16384, SafePayloadBlock16384),
    OBJ_TYPE_ROW(kObjSafePayloadBlock32768, SafePayloadBlock32768),
    OBJ_TYPE_ROW(EventSysObjMgr::kObjMsg, Msg),
    OBJ_TYPE_ROW(EventSysObjMgr::kObjDeferredUnRegister, DeferredUnRegister),
    OBJ_TYPE_END(),
};
} // namespace

EventSysObjMgr::EventSysObjMgr() : SystemObjMgr(kEventSysObjTypes)
{
    for (kiv::uint32 i = kObjSafePayloadBlock8; i <= kObjSafePayloadBlock32768; ++i)
        if (ObjMgr* pool = GetPool(i))
            pool->SetDestroyDelay(kPayloadDestroyDelay);
}

EventSysObjMgr::~EventSysObjMgr()
{
}
