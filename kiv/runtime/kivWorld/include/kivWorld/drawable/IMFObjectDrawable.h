#pragma once
// The runtime instances of a unit's placed models (IMF references): what an
// IMF reference's runtime pointer designates, by kind: 2 a model instance
// drawn as a scene entity of its own (IMFObjectDrawable), 3 a basic instance
// batched into an IMF tree. Their records come first in their objects, so the
// reference's runtime pointer reads the kind.

#include "kivWorld/IMFInstanceHelper.h"
#include "kivWorld/drawable/RMIDrawableBase.h"

#include "kivMath/Matrix.h"

namespace kiv
{
class SceneEntity;
struct ImfRef;
struct StreamUnit;

struct IMFRefRuntimeInstanceBase
{
    explicit IMFRefRuntimeInstanceBase(int32 type) : m_type(type) {}
    int32 m_type;
};

// An IMF inside an IMF tree.
struct IMFInstanceBasic : IMFRefRuntimeInstanceBase
{
    IMFInstanceBasic() : IMFRefRuntimeInstanceBase(IMFType_HierarchyTreeInstance) {}
};

class IMFObjectDrawable : public IMFRefRuntimeInstanceBase, public RMIDrawableBase
{
public:
    // Becomes the reference's runtime instance and a scene entity of the
    // unit's cell group at the reference's placement.
    IMFObjectDrawable(ImfRef* ref, StreamUnit* unit, const RenderModel* model);
    // Takes the entity out of the scene and clears the reference's runtime pointer.
    ~IMFObjectDrawable() override;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    Matrix GetMatrix() const;
    void SetMatrix(const Matrix& matrix);
    ImfRef* GetImfRef() const { return m_ref; }
    // The reference moved (its unit's tables were rebuilt).
    void Relink(ImfRef* ref) { m_ref = ref; }
    SceneEntity* GetEntity() const { return m_entity; }

    static IMFObjectDrawable* FromRuntime(void* runtime);

    // Draws the model with the fade of its nested LOD chain for the scene's
    // camera; nothing while that fade is 0 (fading out draws negative).
    void Draw(const Matrix& transform, const DrawParams& params) override;
    // The reference changed: its render model instance is set up again and,
    // when the range touches either transform, the entity is placed anew.
    void OnReferenceChanged(uint32 changedStart, uint32 changedLength);
    // The fade of the last draw (1 before any).
    float GetLastFade() const { return m_lastFade; }

private:
    ImfRef* m_ref;
    StreamUnit* m_unit;
    SceneEntity* m_entity;
    bool m_enabled;
    float m_lastFade;
};
} // namespace kiv
