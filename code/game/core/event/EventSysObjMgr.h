#pragma once
// EventSysObjMgr: the event system's pools: the thirteen payload size classes
// (types 0..12, destroyed two pool updates after the request), messages (13)
// and deferred unregistrations (14, both destroyed at the next update).

#include "core/object/SystemObjMgr.h"

class EventSysObjMgr : public SystemObjMgr
{
public:
    enum
    {
        kObjMsg = 13,
        kObjDeferredUnRegister = 14,
        kPayloadDestroyDelay = 2,
    };

    EventSysObjMgr();
    ~EventSysObjMgr() override;
};
