#pragma once
// kiv::MaterialViewer: the resource view manager's viewer of materials
// (section type 10): names the viewed material on screen; the preview model
// belongs to the renderer, which draws it when one exists. One instance
// (Create / Destroy / Get); main thread.

#include "kivResource/ResourceViewManager.h"

namespace kiv
{
class MaterialViewer : public IResourceViewer
{
public:
    enum : uint32
    {
        kViewerKey = 0xA0000,
    };
    static void Create();
    static void Destroy();
    static MaterialViewer* Get();

    // Shows `resource` (a material); false for null.
    bool View(void* resource, uint32 id) override;
    // The preview's turn, 0..1, advanced by each view.
    float GetTurn() const { return m_turn; }

private:
    static MaterialViewer* s_pInstance;
    float m_turn = 0.0f;
};
} // namespace kiv
