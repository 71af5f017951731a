#include "kivObjects/Effects.h"

namespace kiv
{
namespace
{
IEffects s_defaultEffects;
IEffects* s_effects = &s_defaultEffects;
} // namespace

void IEffects::StartEffect(Instance* instance, uint32 effect, uint32 flags, int32 attach0, int32 attach1)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(effect);
    KIV_UNUSED(flags);
    KIV_UNUSED(attach0);
    KIV_UNUSED(attach1);
    ++m_starts;
}

void IEffects::Dispatch(uint32 effectId, Instance* instance, uint32 triggerKind, const Vector3& position)
{
    KIV_UNUSED(effectId);
    KIV_UNUSED(instance);
    KIV_UNUSED(triggerKind);
    KIV_UNUSED(position);
    ++m_dispatches;
}

IEffects* IEffects::Get()
{
    return s_effects;
}

void IEffects::Set(IEffects* effects)
{
    s_effects = effects ? effects : &s_defaultEffects;
}
} // namespace kiv
