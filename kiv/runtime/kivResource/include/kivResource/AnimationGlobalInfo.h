#pragma once
// kiv::AnimationGlobalInfo: the global animation information of the animation
// core, as far as the object loader reads it when it builds an object's
// bone-set run lists: whether it is loaded, how many bone-set types it knows
// and its bone-set map list. The animation core derives its information from
// this class and registers it with SetInstance once loaded (null again when it
// goes); with nothing registered the information counts as not loaded.
// Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
// One entry of the bone-set map list: a bone-set type and the index it maps to.
struct BoneSetMapEntry
{
    uint8 type;
    uint16 index;
};

class AnimationGlobalInfo
{
public:
    virtual ~AnimationGlobalInfo() {}

    // Whether the information has been loaded.
    virtual bool IsLoaded() const = 0;
    // The number of bone-set types (the size of an object's run-list table).
    virtual uint32 GetBoneSetCount() const = 0;
    // The bone-set map list; `count` receives its number of entries (null and 0
    // when there is none).
    virtual const BoneSetMapEntry* GetBoneSetMapList(uint32& count) const = 0;

    // The registered information, or null.
    static AnimationGlobalInfo* Get();
    // The registered information when it is loaded, else null.
    static AnimationGlobalInfo* GetLoaded();
    // Registers `info` (null: none); the caller keeps ownership.
    static void SetInstance(AnimationGlobalInfo* info);
};
} // namespace kiv
