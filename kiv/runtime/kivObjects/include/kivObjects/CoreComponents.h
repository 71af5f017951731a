#pragma once
// The dense component arrays that every instance has a place in, built in one
// fixed order at start-up (the instance table first) and torn down together.

#include "kivObjects/ComponentArray.h"

class Instance;

namespace kiv
{
class CollideComponent;
class HierarchyComponent;
class InstanceDrawable;
class IntroComponent;
class MeshComponent;
class ObjectComponent;
class StreamComponent;
class TransformComponent;

namespace CoreComponents
{
ComponentArray<ObjectComponent>& Objects();
ComponentArray<TransformComponent>& Transforms();
ComponentArray<StreamComponent>& Streams();
ComponentArray<IntroComponent>& Intros();
ComponentArray<HierarchyComponent>& Hierarchies();
ComponentArray<CollideComponent>& Collides();
ComponentArray<InstanceDrawable>& Drawables();
ComponentArray<MeshComponent>& Meshes();

// Builds every array of this module in the fixed start-up order; called by
// InstanceManager::Init after the instance table.
void BuildAll();
void ShutdownAll();
// Destroys the instance's core components (clearing their table positions).
void DestroyAllOf(Instance* instance);
} // namespace CoreComponents
} // namespace kiv
