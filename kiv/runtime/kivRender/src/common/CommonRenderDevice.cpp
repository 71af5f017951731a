#include "kivRender/common/CommonRenderDevice.h"

#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CapturedModel.h"
#include "kivSys/Alloc.h"

namespace kiv
{
CommonRenderDevice::CommonRenderDevice()
    : m_recording(true), m_lit(false), m_regionMask(0), m_numSetLighting(0), m_pendingShadowCount(0)
{
}

CommonRenderDevice::~CommonRenderDevice() {}

RenderLight* CommonRenderDevice::CreateRenderLight(int32 type, float range, const char* name)
{
    return KIV_NEW(RenderLight, kMemTagMisc, RenderLight{type, range, name});
}

void CommonRenderDevice::ReleaseRenderLight(RenderLight* light)
{
    KIV_DELETE(light);
}

void CommonRenderDevice::SetLighting(bool lit, RenderLight* const* lights, uint32 numLights,
                               RenderLight* const* shadowLights, uint32 numShadowLights, uint32 regionMask, bool)
{
    ++m_numSetLighting;
    m_lit = lit;
    m_regionMask = regionMask;
    m_pendingLights.clear();
    for (uint32 i = 0; i < numLights; ++i)
        m_pendingLights.push_back(lights[i]);
    for (uint32 i = 0; i < numShadowLights; ++i)
        m_pendingLights.push_back(shadowLights[i]);
    m_pendingShadowCount = numShadowLights;
}

CapturedModel* CommonRenderDevice::CreateCapturedModel()
{
    return KIV_NEW(CapturedModel, kMemTagMisc, this);
}

void CommonRenderDevice::Draw(IDrawable* drawable, const Matrix& transform, const DrawParams& params)
{
    if (m_pCaptureTarget)
    {
        if (drawable)
        {
            m_pCaptureTarget->CountDrawable();
            drawable->Capture(*m_pCaptureTarget, transform);
        }
        return;
    }
    if (m_recording)
    {
        RenderDrawRecord r;
        r.m_drawable = drawable;
        r.m_transform = transform;
        r.m_params = params;
        r.m_lit = m_lit;
        r.m_firstLight = m_lightRecord.size();
        r.m_numLights = m_pendingLights.size() - m_pendingShadowCount;
        r.m_numShadowLights = m_pendingShadowCount;
        r.m_regionMask = m_regionMask;
        for (RenderLight* l : m_pendingLights)
            m_lightRecord.push_back(l);
        m_draws.push_back(r);
    }
    if (drawable)
        drawable->Draw(transform, params);
    m_pendingLights.clear();
    m_pendingShadowCount = 0;
    m_lit = false;
}

RenderModelInstance* CommonRenderDevice::CreateRenderModelInstance(const void* model)
{
    return model ? KIV_NEW(RenderModelInstance, kMemTagMisc, model, 0, 0) : nullptr;
}

void CommonRenderDevice::ReleaseRenderModelInstance(RenderModelInstance* instance)
{
    KIV_DELETE(instance);
}

void CommonRenderDevice::CastModelShadow(RenderModelInstance* instance, RenderLight* const*, uint32 numLights,
                                         const Vector3&, float)
{
    if (!instance)
        return;
    ++m_numModelShadows;
    m_lastModelShadowLights = numLights;
}

void CommonRenderDevice::DrawPrimitive(const Matrix& world, const void* material, const void* vertices,
                                       uint32 numTriangles, uint32 flags, float depthBias)
{
    if (!vertices)
        return;
    m_numPrimitiveTriangles += numTriangles;
    m_lastPrimitiveFlags = flags;
    ++m_numPrimitiveDraws;
    m_lastPrimitiveCount = numTriangles;
    m_lastPrimitiveDepth = depthBias;
    m_lastPrimitiveVertices = vertices;
    m_lastPrimitiveTexture = material;
    m_lastPrimitiveMatrix = world;
}

void CommonRenderDevice::DrawImmediate(const Matrix& world, const void* texture, const void* vertices, uint32 count,
                                       uint32 flags, float depth, const void*, uint32)
{
    if (!vertices)
        return;
    ++m_numImmediateDraws;
    m_lastPrimitiveFlags = flags;
    m_lastPrimitiveCount = count;
    m_lastPrimitiveDepth = depth;
    m_lastPrimitiveVertices = vertices;
    m_lastPrimitiveTexture = texture;
    m_lastPrimitiveMatrix = world;
}

void CommonRenderDevice::SetState(uint32 v0, uint32, uint32, uint32, uint32, int32, uint32 v6)
{
    m_lastStateWord = v0 | ((v6 & 1u) << 31);
}

void CommonRenderDevice::DrawVertexBuffer(const Matrix& world, const void* buffer, uint32 count, uint32 flags,
                                          float depth)
{
    if (!buffer)
        return;
    ++m_numVertexBufferDraws;
    m_lastPrimitiveFlags = flags;
    m_lastPrimitiveCount = count;
    m_lastPrimitiveDepth = depth;
    m_lastPrimitiveMatrix = world;
}

void CommonRenderDevice::DrawLines(const Matrix&, const void* vertices, uint32 numLines, uint32 flags, float)
{
    if (!vertices)
        return;
    m_numPrimitiveLines += numLines;
    m_lastPrimitiveFlags = flags;
}

void CommonRenderDevice::ClearRecord()
{
    m_numPrimitiveTriangles = m_numPrimitiveLines = m_lastPrimitiveFlags = 0;
    m_numModelShadows = 0;
    m_draws.clear();
    m_lightRecord.clear();
    m_numSetLighting = 0;
}

void CommonRenderDevice::SetShadowSplits(int32 count, float d0, float d1, float d2, float d3)
{
    m_shadowSplitCount = count < 0 ? 0 : (count > 4 ? 4 : count);
    const float in[4] = {d0, d1, d2, d3};
    float previous = 0.0f;
    for (int32 i = 0; i < 4; ++i)
    {
        float d = (m_shadowSplitCount > 0 && i >= m_shadowSplitCount) ? m_shadowSplits[m_shadowSplitCount - 1] : in[i];
        if (d < previous)
            d = previous;
        m_shadowSplits[i] = d;
        previous = d;
    }
}
} // namespace kiv
