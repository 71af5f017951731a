#pragma once
// The transform build of an instance: its segment matrices in world space
// from its position, Euler rotation and scale, the current model's bind pose
// and its parent link. Animated instances get their pools written by the
// animation system; the build gives every other instance its bind pose.

class Instance;

namespace kiv
{
namespace TransformBuild
{
// The bind-pose matrices of a new instance (both pools).
void BuildInitialMatrices(Instance* instance);
// True when the instance's matrices must be rebuilt this frame.
bool NeedsBuildTransforms(Instance* instance);
// Rebuilds the instance's pool (into the other pool, which becomes current)
// and marks its drawable's transform dirty.
void BuildTransforms(Instance* instance);
// Builds the instance when it needs it, then its hierarchy children.
void BuildWithChildren(Instance* instance);
// From `first` along the live list: every instance without a parent, with its children.
void BuildTransformsForList(Instance* first);
} // namespace TransformBuild
} // namespace kiv
