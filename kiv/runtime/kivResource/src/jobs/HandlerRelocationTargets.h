#pragma once

#include "kivResource/Relocation.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/SectionTypes.h"

namespace kiv
{
// Relocation's questions, answered by the registered handler of each section
// type. A bad type, a type without a handler or an unstarted section
// (INVALID_RTRID) finds nothing: INVALID_RTRID, null or 0.
class HandlerRelocationTargets : public IRelocationTargets
{
public:
    int32 FindResource(uint32 type, uint32 id) override
    {
        ResolveSection* h = HandlerOfType(type);
        return h ? h->FindResource(id) : INVALID_RTRID;
    }
    void* GetBaseResourcePointer(uint32 type, int32 rtrID) override
    {
        ResolveSection* h = HandlerOfType(type);
        return h && rtrID != INVALID_RTRID ? h->GetBaseResourcePointer(rtrID) : nullptr;
    }
    void* GetRelocationBase(uint32 type, int32 rtrID) override
    {
        ResolveSection* h = HandlerOfType(type);
        return h && rtrID != INVALID_RTRID ? h->GetRelocationBase(rtrID) : nullptr;
    }
    uint32 GetResourceSize(uint32 type, int32 rtrID) override
    {
        ResolveSection* h = HandlerOfType(type);
        return h && rtrID != INVALID_RTRID ? h->GetResourceSize(rtrID) : 0;
    }

private:
    static ResolveSection* HandlerOfType(uint32 type)
    {
        return type < NUM_SECTION_TYPES ? GetSectionHandler(type) : nullptr;
    }
};
} // namespace kiv
