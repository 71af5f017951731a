#pragma once
// kiv::LightResourceType: the resource type handler of light definitions
// (design-data resource type 17). A light's design data is its 468-byte
// properties record; when the resource is ready the handler turns the texture
// id at byte 300 into the texture's address (null when that texture is not
// resident) and asks the render device for a light made from the record,
// storing it at byte 432 (`pLightResource`). Unloading releases that light.
//
// The handler remembers which lights it made, by resource id, so that an
// unload releases only a light it made (never whatever bytes the file had at
// byte 432), and a resource announced twice does not leak its first light.
//
// A record shorter than 468 bytes is reported and gets no light. Without a
// render device, or when the device makes none, byte 432 is null.

#include "kivResource/ResourceTypeHandler.h"

#include "kivSys/HashMap.h"

#include <cstddef>

namespace kiv
{
class ILightResource;

// The parts of the light properties record this module reads and writes.
struct LightPropertiesLayout
{
    enum : uint32
    {
        kSize = 468,
        kTextureOffset = 300,       // texture id in the file, its address once loaded
        kLightResourceOffset = 432, // the render device's light, or null
    };
};

class LightResourceType : public ResourceTypeHandler
{
public:
    LightResourceType();
    // Releases any light still held.
    ~LightResourceType() override;

    void HandleResourceLoaded(uint32 id) override;
    void HandleResourceUnloaded(uint32 id) override;

    // The light made for resource `id`, or null.
    ILightResource* GetLight(uint32 id) const;

private:
    HashMap<uint32, ILightResource*> m_lights;
};

// Registers the light live-edit callbacks with the binary-object callback
// registry (BinaryObject.h), once per process: "LightResourceUpdate",
// "LightInstanceListUpdate", "LightInstanceUpdate", "OldLightInstanceListUpdate"
// and "OldLightInstanceUpdate". They reach the light manager (LightManager.h)
// and the game notifier (GameNotifier.h) and run for loaded resources only.
void RegisterLightCallbacks();
} // namespace kiv
