#pragma once
// kiv::InstanceMaster: the one routine that turns a birth request into a live
// instance with its components, whatever the request (an intro of a loaded
// unit, a saved intro, a saved instance, an object at a position), when the
// option "Instance/Use Master Instance Functions" is on; each birth entry
// point tests the option and otherwise runs the component system's own birth
// path. Both record the instance's units in its stream component.
// Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;
struct Intro;

namespace kiv
{
struct NetBirthParams;
struct Object;
struct SavedBlock;
struct StreamUnit;

struct InstanceBirthParams
{
    enum Flag : uint8
    {
        kUberObjectSection = 1u << 0,
        kNoActionGraphs = 1u << 1,
        kAllowReintroduce = 1u << 2,
        kBirthedObject = 1u << 3,
        kHasExtraData = 1u << 4,
    };

    Instance* instance = nullptr;
    Object* object = nullptr;
    Intro* intro = nullptr;
    const void* introData = nullptr;
    const NetBirthParams* netBirthParams = nullptr;
    uint16 netMarker = 0;
    const char* name = nullptr;
    const Vector3* position = nullptr;
    const Vector3* rotation = nullptr;
    uint16 modelIndex = 0xFFFF;
    int32 introUniqueID = 0;
    const void* componentData = nullptr;
    int32 functionObjectID = 0;
    StreamUnit* streamUnit = nullptr;
    int32 streamUnitID = -1;
    int32 introStreamUnitID = -1;
    const SavedBlock* savedIntro = nullptr;    // kind 5
    const SavedBlock* savedInstance = nullptr; // kind 4
    void* scriptObject = nullptr;
    uint8 flags = 0;
};

class InstanceMaster
{
public:
    static bool IsEnabled();
    static void SetEnabled(bool on);

    // Null on failure (logged on the "Instance" channel).
    static Instance* BirthInstance(InstanceBirthParams& params);

    // Birth entry points: the master routine when the option is on, the
    // component system's own path otherwise.
    static Instance* IntroduceInstance(Intro* intro, int32 unitId, bool allowReintroduce);
    static Instance* BirthObject(Instance* owner, Object* object, int32 unitId, const Vector3& position,
                                 const Vector3& rotation, const void* introData);
    // Re-creates an instance from its save block (kind 5 with its intro in
    // `unit`, or kind 4); the block is deleted from the save area.
    static Instance* IntroduceSavedInstance(const SavedBlock* block, StreamUnit* unit, Intro* intro);

    // Installs the intro manager's and the saved-intro queue's birth
    // functions, the instance table's release hook and the signal check.
    static void InstallWorldBirths();
};
} // namespace kiv
