#pragma once
// kiv::ResourceTypeHandler: how a subsystem learns that a design-data resource
// (section type 7) of its resource type was relocated, loaded or unloaded. The
// registry holds one handler per resource type id (0..MAX_RESOURCE_TYPES-1);
// the resolve start-up registers them and its shut-down destroys them.

#include "kivSys/Types.h"

namespace kiv
{
enum
{
    MAX_RESOURCE_TYPES = 128,
};

// The resource types whose handlers the resolve start-up creates.
enum : uint32
{
    RESOURCE_TYPE_SOUND = 13,        // SoundResourceType (Sound.h)
    RESOURCE_TYPE_LIGHT = 17,        // LightResourceType
    RESOURCE_TYPE_CAMERA = 41,       // CameraResourceType
    RESOURCE_TYPE_CAMERA_SHAKE = 42, // CameraShakeResourceType
};

class ResourceTypeHandler
{
public:
    // Handlers are made with KIV_NEW and deleted by DestroyResourceTypeHandlers.
    virtual ~ResourceTypeHandler() {}
    // The resource's bytes were relocated (also after a live edit re-announced it).
    virtual void HandleResourceRelocated(uint32 id) { KIV_UNUSED(id); }
    // The resource is ready.
    virtual void HandleResourceLoaded(uint32 id) { KIV_UNUSED(id); }
    // The resource is about to be freed or replaced.
    virtual void HandleResourceUnloaded(uint32 id) { KIV_UNUSED(id); }
};

// Stores `handler` (may be null) for resource type `index`; the registry owns it.
// An index of MAX_RESOURCE_TYPES or more fails "index < MAX_RESOURCE_TYPES" and
// is ignored.
void RegisterResourceTypeHandler(uint32 index, ResourceTypeHandler* handler);
// The handler of `index`, or null (also, with the same assertion, for a bad index).
ResourceTypeHandler* GetResourceTypeHandler(uint32 index);
// Creates and registers the handlers of the four types above (KIV_NEW under the
// tag "kivResource/Resolve"; a failed allocation leaves the entry null). Called
// by the resolve start-up, which also registers the light live-edit callbacks
// (LightResourceType.h).
void CreateResourceTypeHandlers();
// Deletes every registered handler in index order and nulls its entry.
void DestroyResourceTypeHandlers();
} // namespace kiv
