#pragma once
// kiv::DrawableComponentManager: creates an instance's mesh component and
// drawable, and runs one frame of the drawables: every drawable in the scene
// prepares (large skeletons queue a skeleton job on the manager's job chain),
// the chain is kicked and waited for, then every drawable draws, in the order
// of the drawable array. Main thread, skeleton jobs on the job workers.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class InstanceDrawable;
class MeshComponent;

class DrawableComponentManager
{
public:
    // The mesh (with `modelIndex`; negative = no model, reported) and the
    // drawable of the instance; null when the drawable array is full.
    static InstanceDrawable* CreateComponents(Instance* instance, int32 modelIndex);
    // Creation function of the component object system's drawable step: the
    // data's first word is the model index, then the two scene-insertion bytes.
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);

    // One frame: prepare, run the skeleton jobs (on the workers when
    // `useJobs`, else on this thread), draw. `cameraPosition` gives the draw
    // distances. Answers the number of drawables drawn.
    static uint32 ProcessFrame(const float cameraPosition[3], bool useJobs);
    // Skeleton jobs queued by the last frame.
    static uint32 GetLastJobCount();
};
} // namespace kiv
