#pragma once
// The transform build of an instance: its segment matrices in world space
// from its position, Euler rotation (rotating order) and scale, its
// animation or the current model's bind pose, and its parent link; then the
// root motion back into the instance's position and rotation. The root
// matrix lives in the transform component's root slot before the pool for
// animated instances and models of two or more segments, else it is the
// pool's first matrix. What "animated" means, and who writes an animated
// pool, the animation system says (InstanceAnimation.h). Main thread only.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
namespace TransformBuild
{
// The bind-pose matrices of a new instance (both pools).
void BuildInitialMatrices(Instance* instance);
// True when the instance's matrices must be rebuilt this frame.
bool NeedsBuildTransforms(Instance* instance);
// Writes the current pool (root, animation or bind pose) and marks the
// drawable's transform dirty; then the rest (BuildTransformsOther), or, in
// hierarchy order, queues the instance for it.
void BuildTransforms(Instance* instance);
// The parent link, the root motion, the copy to the previous pool and the
// collision body.
void BuildTransformsOther(Instance* instance);
// Switches to the other pool and builds when the instance needs it (setting
// its built-this-frame flag); with `withChildren`, its hierarchy children
// after it whether or not it was rebuilt. Nothing for a suspended instance
// kept out of collision while hidden.
void IG2BuildTransforms(Instance* instance, bool withChildren);
inline void BuildWithChildren(Instance* instance)
{
    IG2BuildTransforms(instance, true);
}
// From `first` along the live list: every instance without a parent, with its children.
void BuildTransformsForList(Instance* first);

// Hierarchy order (the multicore build): children test their parent's
// built flag instead of its link matrices, and the rest of each build waits
// on the deferred list until RunDeferred.
void SetHierarchyOrder(bool on);
bool IsHierarchyOrder();
void RunDeferred();
uint32 GetDeferredCount();
// The world's freeze: no instance needs a rebuild while it is set.
void SetFrozen(bool frozen);
bool IsFrozen();
} // namespace TransformBuild
} // namespace kiv
