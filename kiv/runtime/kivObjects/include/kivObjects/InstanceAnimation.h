#pragma once
// kiv::IInstanceAnimation: what the transform build and the instance pass ask
// of the animation system and of the players above them. An instance is
// animated when it has an animation component or an animated component that
// drives its pool; the animation system then writes the pool, tells whether
// the instance waits for its animation job, and takes the root motion of a
// player through the player's own moves. The animation system installs its
// implementation; until then the default answers that nothing is animated:
// static instances get their bind pose and take their root motion directly.
// Main thread only.

#include "kivMath/Matrix.h"

class Instance;

namespace kiv
{
class IInstanceAnimation
{
public:
    // Flags of an animated component.
    enum : uint32
    {
        kAnimatedMovesPosition = 0x1,
        kAnimatedMovesRotation = 0x2,
    };

    virtual ~IInstanceAnimation() {}

    // The instance has an animation component or an animated component.
    virtual bool IsAnimated(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    // The instance has an animated component; its flags go to `flags`.
    virtual bool GetAnimatedComponent(const Instance* instance, uint32& flags) const
    {
        KIV_UNUSED(instance);
        flags = 0;
        return false;
    }
    // Its animated component has a graph (its build waits for the animation job).
    virtual bool HasGraph(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    virtual bool HasRagdoll(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    // An active cinematic drives the instance.
    virtual bool IsCinematicDriven(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    // The animation writes `count` matrices of the pool from the root matrix.
    virtual void WritePool(Instance* instance, const Matrix& root, Matrix* pool, uint32 count)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(root);
        KIV_UNUSED(pool);
        KIV_UNUSED(count);
    }
    // The hierarchy placed the animation this build.
    virtual void SetPlacedByHierarchy(Instance* instance, bool placed)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(placed);
    }
    virtual bool IsPlacedByHierarchy(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    // The animated component's transition-query callback and its user word.
    typedef bool (*TransitionQuery)(const void* animatedComponent, Instance* instance, uint32 type,
                                    const void* record, uint32 extra);
    virtual void SetTransitionQuery(Instance* instance, TransitionQuery query, uint32 user)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(query);
        KIV_UNUSED(user);
    }
    // The animated component stops / goes on (Instance::HaltAnimation).
    virtual void HaltAnimated(Instance* instance, int32 mode)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(mode);
    }
    virtual void ResumeAnimated(Instance* instance, int32 mode)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(mode);
    }
    // The current animation and frame of an animation section.
    virtual uint32 GetSectionAnimation(const Instance* instance, uint32 section) const
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(section);
        return 0;
    }
    virtual uint32 GetSectionFrame(const Instance* instance, uint32 section) const
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(section);
        return 0;
    }
    // The animation job chain of this frame's builds.
    virtual void StartJobChain() {}

    // Players: root motion goes through their own moves unless overridden.
    virtual bool IsPlayerMotionOverridden() const { return false; }
    // The player's networked player object is in state 2.
    virtual bool IsPlayerNetState2(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    virtual void MovePlayer(Instance* instance, const Vector3& delta, const char* why)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(delta);
        KIV_UNUSED(why);
    }
    virtual void RotatePlayer(Instance* instance, const Vector3& rotation, const char* why)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(rotation);
        KIV_UNUSED(why);
    }

    // The implementation in use (never null); Set(null) installs the default.
    static IInstanceAnimation* Get();
    static void Set(IInstanceAnimation* animation);
};
} // namespace kiv
