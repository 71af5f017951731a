#include "kivObjects/FXTriggers.h"

#include "kivObjects/FXServices.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
enum : uint16
{
    kDisabled = 1u << 2,
    kSuppressible = 1u << 3,
};

uint32 ChannelOf(uint16 header)
{
    return (header >> 10) & 3u;
}

uint32 ExtraWordsOf(uint16 header)
{
    return header >> 12;
}

// Common firing rule; `frame` only counts in mode 0.
bool Fires(uint16 header, float frame, float previousTime, float currentTime, bool suppress, uint32 channel,
           uint32 mode)
{
    if (ChannelOf(header) != (channel & 3u))
        return false;
    if (mode == 0 && !(previousTime <= frame && frame < currentTime))
        return false;
    if (header & kDisabled)
        return false;
    return !(suppress && (header & kSuppressible));
}
} // namespace

uint32 FXTriggers::MakeEventWord(uint16 header, uint8 parameter)
{
    return (header & 3u) | (uint32((header >> 4) & 0x3Fu) << 8) | 0x00FF0000u | (uint32(parameter) << 24);
}

uint32 FXTriggers::RunFrameList(const void* list, uint32 listBytes, float previousTime, float currentTime,
                                bool suppress, uint32 channel, uint32 mode, Dispatch dispatch, void* context)
{
    KIV_ASSERT_MSG(list, "fxHeader");
    uint32 fired = 0;
    for (uint32 at = 0; list && at + 2 <= listBytes;)
    {
        const uint16 header = objdata::Read<uint16>(list, at);
        if (header == kEnd)
            break;
        const uint32 size = 8 + 4 * ExtraWordsOf(header);
        if (at + size > listBytes)
            break; // a record running past the list: the list is damaged
        const float frame = float(objdata::Read<int16>(list, at + 2));
        if (Fires(header, frame, previousTime, currentTime, suppress, channel, mode))
        {
            ++fired;
            if (dispatch)
                dispatch(context, nullptr, MakeEventWord(header, objdata::Read<uint8>(list, at + 4)),
                         static_cast<const uint8*>(list) + at + 8, size - 8);
        }
        at += size;
    }
    return fired;
}

uint32 FXTriggers::RunTargetedList(const void* list, uint32 listBytes, float previousTime, float currentTime,
                                   uint32 channel, Dispatch dispatch, void* context)
{
    uint32 fired = 0;
    for (uint32 at = 0; list && at + 2 <= listBytes;)
    {
        const uint16 header = objdata::Read<uint16>(list, at);
        if (header == kEnd)
            break;
        const uint32 size = 12 + 4 * ExtraWordsOf(header);
        if (at + size > listBytes)
            break;
        const float frame = float(objdata::Read<uint16>(list, at + 2));
        if (Fires(header, frame, previousTime, currentTime, false, channel, 0))
        {
            const uint32 id = objdata::Read<uint32>(list, at + 4);
            Instance* target = InstanceManager::Get().FindByIntroUniqueID(id);
            if (!target)
                target = IFXServices::Get()->LookupTarget(id);
            const uint16 section = objdata::Read<uint16>(list, at + 8);
            if (target && section != 0xFFFF)
            {
                if (UberObjectComposite* c = UberObjectComposite::GetComposite(target))
                {
                    KIV_ASSERT_MSG(section < c->GetNumSections(), "fxHeader->uoSection < uoComp->m_numSections");
                    target = c->GetPart(section);
                }
            }
            if (target)
            {
                ++fired;
                if (dispatch)
                    dispatch(context, target, MakeEventWord(header, objdata::Read<uint8>(list, at + 10)),
                             static_cast<const uint8*>(list) + at + 12, size - 12);
            }
        }
        at += size;
    }
    return fired;
}
} // namespace kiv
