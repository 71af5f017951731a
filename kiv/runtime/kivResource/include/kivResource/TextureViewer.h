#pragma once
// kiv::TextureViewer: the resource view manager's viewer of textures
// (resource type 5): draws the viewed texture in the top right corner of the
// screen, at least "Debug/Texture Viewer/Minimum Display Size" and at most
// "Debug/Texture Viewer/Maximum Display Size" on each side, with its size
// written below. One instance (Create / Destroy / Get); main thread.

#include "kivResource/ResourceViewManager.h"

namespace kiv
{
class TextureViewer : public IResourceViewer
{
public:
    enum : uint32
    {
        kViewerKey = 5,
    };
    // Makes the instance and registers it with the view manager (when there is one).
    static void Create();
    static void Destroy();
    static TextureViewer* Get();

    // Draws `resource` (a TextureMap); false for null.
    bool View(void* resource, uint32 id) override;

    // The side lengths the texture is drawn at (for its width and height):
    // each at least the minimum display size, then at most the maximum.
    static void GetDisplaySize(uint32 width, uint32 height, uint32& outWidth, uint32& outHeight);

private:
    static TextureViewer* s_pInstance;
};
} // namespace kiv
