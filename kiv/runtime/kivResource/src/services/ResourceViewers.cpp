// The texture and material viewers of the resource view manager.

#include "kivResource/MaterialViewer.h"
#include "kivResource/TextureViewer.h"

#include "kivResource/RenderDeviceInterface.h"
#include "kivResource/ResourceModule.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/Option.h"

namespace kiv
{
TextureViewer* TextureViewer::s_pInstance = nullptr;
MaterialViewer* MaterialViewer::s_pInstance = nullptr;

namespace
{
// The viewers are singletons registered under one key each while they live.
template <class T>
void ViewerCreate(T*& instance, uint32 key)
{
    KIV_ASSERT_MSG(instance == nullptr, "s_pInstance == 0");
    if (instance)
        return;
    instance = KIV_NEW(T, ResourceViewManager::GetMemTag());
    if (instance && ResourceViewManager::TryGet())
        ResourceViewManager::TryGet()->RegisterViewer(key, instance);
}

template <class T>
void ViewerDestroy(T*& instance, uint32 key)
{
    if (!instance)
        return;
    if (ResourceViewManager::TryGet())
        ResourceViewManager::TryGet()->UnregisterViewer(key, instance);
    KIV_DELETE(instance);
    instance = nullptr;
}
} // namespace

void TextureViewer::Create()
{
    ViewerCreate(s_pInstance, kViewerKey);
}

void TextureViewer::Destroy()
{
    ViewerDestroy(s_pInstance, kViewerKey);
}

TextureViewer* TextureViewer::Get()
{
    KIV_ASSERT_MSG(s_pInstance != nullptr, "s_pInstance != 0");
    return s_pInstance;
}

void TextureViewer::GetDisplaySize(uint32 width, uint32 height, uint32& outWidth, uint32& outHeight)
{
    const int minOption = ResourceOptions::TextureViewerMinimumSize().Get();
    const int maxOption = ResourceOptions::TextureViewerMaximumSize().Get();
    const uint32 minimum = minOption > 0 ? uint32(minOption) : 1u;
    const uint32 maximum = maxOption > 0 ? uint32(maxOption) : 1u;
    outWidth = width < minimum ? minimum : width;
    outHeight = height < minimum ? minimum : height;
    outWidth = outWidth > maximum ? maximum : outWidth;
    outHeight = outHeight > maximum ? maximum : outHeight;
}

bool TextureViewer::View(void* resource, uint32 id)
{
    KIV_UNUSED(id);
    TextureMap* texture = static_cast<TextureMap*>(resource);
    if (!texture)
        return false;
    uint32 w = 0, h = 0;
    GetDisplaySize(texture->GetWidth(), texture->GetHeight(), w, h);
    // No camera here yet: the depth is the near plane's 0 plus 0.1.
    if (RenderDevice* device = RenderDevice::Get())
        device->DrawScreenQuad(texture, 0.95f - float(w) / 1280.0f, 0.04f, float(w) / 1280.0f, float(h) / 720.0f,
                               0.1f, ResourceOptions::TextureViewerAlphaBlended().Get());
    float sx, sy, cx, cy;
    Font::GetScale(sx, sy);
    Font::GetCursor(cx, cy);
    Font::SetScale(0.5f, 0.5f);
    Font::SetCursor(486.4f, 0.0f);
    FONT_Print("%d x %d", int(texture->GetWidth()), int(texture->GetHeight()));
    Font::SetScale(sx, sy);
    Font::SetCursor(cx, cy);
    return true;
}

void MaterialViewer::Create()
{
    ViewerCreate(s_pInstance, kViewerKey);
}

void MaterialViewer::Destroy()
{
    ViewerDestroy(s_pInstance, kViewerKey);
}

MaterialViewer* MaterialViewer::Get()
{
    KIV_ASSERT_MSG(s_pInstance != nullptr, "s_pInstance != 0");
    return s_pInstance;
}

bool MaterialViewer::View(void* resource, uint32 id)
{
    if (!resource)
        return false;
    // A quarter turn per second at 30 frames, kept below one turn.
    m_turn += (1.0f / 30.0f) * 0.4712389f;
    while (m_turn > 1.0f)
        m_turn -= 1.0f;
    float cx, cy;
    Font::GetCursor(cx, cy);
    FONT_Print("Material id: %d", int(id));
    Font::SetCursor(cx, cy);
    return true;
}
} // namespace kiv
