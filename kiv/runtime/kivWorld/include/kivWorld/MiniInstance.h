#pragma once
// kiv::MiniInstance: instances born through a short, fixed path with a small
// component set (transform, stream, intro, collide, hierarchy, rigid body,
// mesh; an object birth adds the object component, a flammable record and a
// ballistic component; both get a drawable when the mesh set-up made none),
// for objects that need a place in the world, a model and collision but none
// of the object's own behaviour: debris, atoms of breakables, effect props,
// and intros whose object (flag 0x20000000) or intro (flag 0x2) asks for it.
// They skip the component-data table, the object's initialise function,
// scripts, network objects and the saved-state restore, are never saved, and
// go like every other instance. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;
struct Intro;

namespace kiv
{
class Object;

class MiniInstance
{
public:
    enum : uint32
    {
        kObjectFlagMini = 0x20000000u,   // object flag word 1
        kObjectFlagNotAnimated = 0x10000000u,
        kObjectFlagLoopFirstAnim = 0x4000u,
    };
    // Whether an introduction of `intro` takes the mini path.
    static bool WantsMini(const Object* object, const Intro* intro);
    // Null when the unit is not loaded, the intro's object is not loaded or
    // the instance table is full.
    static Instance* BirthFromIntro(int32 unitId, Intro* intro);
    // `boneMatrices` > 0 gives the instance that many matrices of its own
    // (its transform must not be animated); `modelCollision` takes the
    // collision from model `modelIndex`. Null when the table is full.
    static Instance* Birth(int32 unitId, const Vector3& position, const Vector3& rotation, Object* object,
                           int32 modelIndex, bool triggerFX, bool noMarkupCheck, bool modelCollision,
                           uint32 boneMatrices);
};
} // namespace kiv
