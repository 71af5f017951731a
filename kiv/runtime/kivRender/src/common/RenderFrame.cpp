#include "kivRender/common/RenderFrame.h"

#include "kivRender/pcshared/PCDeviceManager.h"

#include <cstring>

namespace kiv
{
namespace
{
struct FrameRecord
{
    uint32 m_numBegun = 0;
    uint32 m_numEnded = 0;
    uint32 m_clearColor = 0;
    uint32 m_numQuadDraws = 0;
    uint32 m_lastFlags = 0;
    DynamicTexture* m_lastTexture = nullptr;
    uint32 m_lastCount = 0;
    ScreenQuadVertex m_lastVertices[RenderFrame::kMaxRecordedQuads * 4] = {};
};

FrameRecord s_frameRecord;
} // namespace

void RenderFrame::Begin()
{
    ++s_frameRecord.m_numBegun;
}

void RenderFrame::End(uint32 flags)
{
    KIV_UNUSED(flags);
    ++s_frameRecord.m_numEnded;
    if (IPCDeviceManager* manager = IPCDeviceManagerPtr())
        manager->Present();
}

void RenderFrame::SetClearColor(uint8 red, uint8 green, uint8 blue)
{
    s_frameRecord.m_clearColor = uint32(red) << 16 | uint32(green) << 8 | blue;
}

void RenderFrame::DrawScreenQuads(uint32 flags, DynamicTexture* texture, const ScreenQuadVertex* vertices,
                                  uint32 numQuads, float depth)
{
    KIV_UNUSED(depth);
    FrameRecord& r = s_frameRecord;
    ++r.m_numQuadDraws;
    r.m_lastFlags = flags;
    r.m_lastTexture = texture;
    r.m_lastCount = numQuads;
    const uint32 kept = numQuads < kMaxRecordedQuads ? numQuads : uint32(kMaxRecordedQuads);
    if (vertices && kept)
        std::memcpy(r.m_lastVertices, vertices, sizeof(ScreenQuadVertex) * 4 * kept);
}

uint32 RenderFrame::GetNumBegun()
{
    return s_frameRecord.m_numBegun;
}

uint32 RenderFrame::GetNumEnded()
{
    return s_frameRecord.m_numEnded;
}

uint32 RenderFrame::GetClearColor()
{
    return s_frameRecord.m_clearColor;
}

uint32 RenderFrame::GetNumQuadDraws()
{
    return s_frameRecord.m_numQuadDraws;
}

uint32 RenderFrame::GetLastQuadFlags()
{
    return s_frameRecord.m_lastFlags;
}

DynamicTexture* RenderFrame::GetLastQuadTexture()
{
    return s_frameRecord.m_lastTexture;
}

uint32 RenderFrame::GetLastQuadCount()
{
    return s_frameRecord.m_lastCount;
}

const ScreenQuadVertex* RenderFrame::GetLastQuadVertices()
{
    return s_frameRecord.m_lastVertices;
}

void RenderFrame::ClearRecord()
{
    s_frameRecord = FrameRecord();
}
} // namespace kiv
