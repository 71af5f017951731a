#include "kivObjects/CoreComponents.h"
#include "kivObjects/ComponentDebugDisplay.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/StreamComponent.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
ComponentArray<ObjectComponent> s_objects;
ComponentArray<TransformComponent> s_transforms;
ComponentArray<StreamComponent> s_streams;
ComponentArray<IntroComponent> s_intros;
ComponentArray<HierarchyComponent> s_hierarchies;
ComponentArray<CollideComponent> s_collides;
ComponentArray<InstanceDrawable> s_drawables;
ComponentArray<MeshComponent> s_meshes;

template <class T>
void DestroyIn(ComponentArray<T>& array, Instance* instance, int32 pos)
{
    if (T* c = array.TryToGet(instance->handle))
        array.Destroy(c);
    if (pos >= 0)
        instance->SetTableEntry(pos, nullptr);
}
} // namespace

ComponentArray<ObjectComponent>& CoreComponents::Objects()
{
    return s_objects;
}
ComponentArray<TransformComponent>& CoreComponents::Transforms()
{
    return s_transforms;
}
ComponentArray<StreamComponent>& CoreComponents::Streams()
{
    return s_streams;
}
ComponentArray<IntroComponent>& CoreComponents::Intros()
{
    return s_intros;
}
ComponentArray<HierarchyComponent>& CoreComponents::Hierarchies()
{
    return s_hierarchies;
}
ComponentArray<CollideComponent>& CoreComponents::Collides()
{
    return s_collides;
}
ComponentArray<InstanceDrawable>& CoreComponents::Drawables()
{
    return s_drawables;
}
ComponentArray<MeshComponent>& CoreComponents::Meshes()
{
    return s_meshes;
}

namespace
{
// The store's counts for the component debug tables.
template <class T>
void Enter(ComponentArray<T>& array)
{
    ComponentStoreRegistry::Register(
        array.GetName(), &array,
        [](const void* a) { return static_cast<const ComponentArray<T>*>(a)->GetCount(); },
        [](const void* a) { return static_cast<const ComponentArray<T>*>(a)->GetPeak(); });
}
} // namespace

void CoreComponents::BuildAll()
{
    static const uint32 s_objectTag = Alloc::AddMemTag("kivObjects/ObjectComponentManager.h");
    static const uint32 s_drawableTag = Alloc::AddMemTag("kivObjects/DrawableComponentManager.h");
    s_objects.Init(s_objectTag, "ObjectComponentArray");
    s_transforms.Init(s_objectTag, "TransformComponentArray");
    s_streams.Init(s_objectTag, "StreamComponentArray");
    s_intros.Init(s_objectTag, "IntroComponentArray");
    s_hierarchies.Init(s_objectTag, "HierarchyComponentArray");
    s_collides.Init(s_objectTag, "CollideComponentArray");
    s_drawables.Init(s_drawableTag, "DrawableArray");
    s_meshes.Init(s_drawableTag, "MeshComponentArray");
    Enter(s_objects);
    Enter(s_transforms);
    Enter(s_streams);
    Enter(s_intros);
    Enter(s_hierarchies);
    Enter(s_collides);
    Enter(s_drawables);
    Enter(s_meshes);
}

void CoreComponents::ShutdownAll()
{
    for (const void* store : {static_cast<const void*>(&s_objects), static_cast<const void*>(&s_transforms),
                              static_cast<const void*>(&s_streams), static_cast<const void*>(&s_intros),
                              static_cast<const void*>(&s_hierarchies), static_cast<const void*>(&s_collides),
                              static_cast<const void*>(&s_drawables), static_cast<const void*>(&s_meshes)})
        ComponentStoreRegistry::Unregister(store);
    s_meshes.Shutdown();
    s_drawables.Shutdown();
    s_collides.Shutdown();
    s_hierarchies.Shutdown();
    s_intros.Shutdown();
    s_streams.Shutdown();
    s_transforms.Shutdown();
    s_objects.Shutdown();
}

void CoreComponents::DestroyAllOf(Instance* instance)
{
    // The release order of the components: drawable, mesh, stream, collide,
    // intro, transform, hierarchy; the object component last.
    DestroyIn(s_drawables, instance, Instance::kPosDrawable);
    DestroyIn(s_meshes, instance, Instance::kPosMesh);
    DestroyIn(s_streams, instance, Instance::kPosStream);
    DestroyIn(s_collides, instance, Instance::kPosCollide);
    DestroyIn(s_intros, instance, Instance::kPosIntro);
    DestroyIn(s_transforms, instance, Instance::kPosTransform);
    DestroyIn(s_hierarchies, instance, Instance::kPosHierarchy);
    DestroyIn(s_objects, instance, Instance::kPosObject);
}
} // namespace kiv
