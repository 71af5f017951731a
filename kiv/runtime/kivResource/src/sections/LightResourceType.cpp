#include "kivResource/LightResourceType.h"

#include "kivResource/RenderDeviceInterface.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/VUVDataSection.h"

#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 LightsTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/LightResourceType/Container/HashMap");
    return s_tag;
}

// The address of resident texture `textureId`, or null.
uint32 TextureAddress(uint32 textureId)
{
    ResolveSection* textures = GetSectionHandler(SECTION_TEXTURE);
    if (!textures)
        return 0;
    const int32 rtr = textures->FindResource(textureId);
    if (rtr == INVALID_RTRID)
        return 0;
    return uint32(reinterpret_cast<uintptr_t>(textures->GetBaseResourcePointer(rtr)));
}

// Byte 432 of the record holds a 32-bit address.
static_assert(sizeof(void*) == 4, "light records store 32-bit addresses");

void StoreLight(uint8* props, ILightResource* light)
{
    const uint32 word = uint32(reinterpret_cast<uintptr_t>(light));
    std::memcpy(props + LightPropertiesLayout::kLightResourceOffset, &word, 4);
}
} // namespace

LightResourceType::LightResourceType() : m_lights(LightsTag(), true, 17)
{
}

LightResourceType::~LightResourceType()
{
    for (auto it = m_lights.begin(); it != m_lights.end(); ++it)
    {
        if (it.value())
            it.value()->Release();
    }
}

void LightResourceType::HandleResourceLoaded(uint32 id)
{
    uint8* props = static_cast<uint8*>(VUVDataSection::GetData(id));
    if (!props)
        return;
    // Announced again (after a live edit): the light made the first time goes.
    if (ILightResource** held = m_lights.FindValue(id))
    {
        if (*held)
            (*held)->Release();
        m_lights.erase(m_lights.find(id));
    }
    ResolveSection* vuv = GetSectionHandler(SECTION_VUV_DATA);
    const uint32 size = vuv ? vuv->GetResourceSize(int32(id)) : 0;
    if (size < LightPropertiesLayout::kSize)
    {
        KIV_RESOLVE_REPORT("light resource %u has %u bytes, fewer than a light's %u; no light made", id, size,
                           uint32(LightPropertiesLayout::kSize));
        return;
    }
    uint32 textureId;
    std::memcpy(&textureId, props + LightPropertiesLayout::kTextureOffset, 4);
    const uint32 texture = TextureAddress(textureId);
    std::memcpy(props + LightPropertiesLayout::kTextureOffset, &texture, 4);

    RenderDevice* device = RenderDevice::Get();
    ILightResource* light = device ? device->CreateLightResource(props) : nullptr;
    StoreLight(props, light);
    if (!light)
    {
        TraceLogPrintf(GetResolveLogId(), "no light could be made for light resource %u\n", id);
        return;
    }
    if (m_lights.insert(id, light) == m_lights.end())
    {
        // Unrecorded, it could never be released: better without the light.
        KIV_RESOLVE_REPORT("out of memory recording the light of resource %u; no light made", id);
        light->Release();
        StoreLight(props, nullptr);
    }
}

void LightResourceType::HandleResourceUnloaded(uint32 id)
{
    auto it = m_lights.find(id);
    if (it == m_lights.end())
        return;
    ILightResource* light = it.value();
    m_lights.erase(it);
    if (uint8* props = static_cast<uint8*>(VUVDataSection::GetData(id)))
        StoreLight(props, nullptr);
    if (light)
        light->Release();
}

ILightResource* LightResourceType::GetLight(uint32 id) const
{
    ILightResource* const* light = m_lights.FindValue(id);
    return light ? *light : nullptr;
}
} // namespace kiv
