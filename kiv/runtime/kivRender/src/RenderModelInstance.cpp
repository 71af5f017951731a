#include "kivRender/RenderModelInstance.h"

#include "kivSys/Alloc.h"

#include <new>

namespace kiv
{
namespace
{
IDrawRecorder* s_drawRecorder;
uint32 s_drawCount;
uint32 MatrixStateTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivRender/RenderMatrixState");
    return s_tag;
}
} // namespace

RenderMatrixState* RenderMatrixState::Create(uint32 capacity)
{
    if (capacity > kMaxBones)
        return nullptr;
    const uint32 bytes = uint32(sizeof(RenderMatrixState) + 16 + 2 * capacity * sizeof(Matrix));
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, MatrixStateTag());
    if (!block)
        return nullptr;
    RenderMatrixState* state = static_cast<RenderMatrixState*>(block);
    uintptr_t at = (uintptr_t(state + 1) + 15) & ~uintptr_t(15);
    state->m_current = reinterpret_cast<Matrix*>(at);
    state->m_previous = state->m_current + capacity;
    for (uint32 i = 0; i < 2 * capacity; ++i)
        new (&state->m_current[i]) Matrix();
    state->m_capacity = capacity;
    state->m_numBones = 0;
    state->m_hasPrevious = false;
    state->m_isCurrent = false;
    return state;
}

void RenderMatrixState::Destroy(RenderMatrixState* state)
{
    if (state)
        KIV_FREE(Alloc::GetDefaultAllocator(), state);
}

void RenderModelInstance::Draw(const RenderMatrixState* state, float weight) const
{
    ++s_drawCount;
    if (s_drawRecorder)
        s_drawRecorder->OnDraw(*this, state, weight);
}

void RenderModelInstance::SetDrawRecorder(IDrawRecorder* recorder)
{
    s_drawRecorder = recorder;
}

uint32 RenderModelInstance::GetDrawCount()
{
    return s_drawCount;
}

void RenderModelInstance::ResetDrawCount()
{
    s_drawCount = 0;
}
void RenderModelInstance::SetStandardInstanceParam(uint32 index, const float* value)
{
    KIV_ASSERT_MSG(index < kNumStandardInstanceParams, "index < kNumStandardInstanceParams");
    if (index >= kNumStandardInstanceParams)
        return;
    for (int i = 0; i < 4; ++i)
        m_standardParams[index][i] = value[i];
}

const float* RenderModelInstance::GetStandardInstanceParam(uint32 index) const
{
    return index < kNumStandardInstanceParams ? m_standardParams[index] : nullptr;
}
} // namespace kiv
