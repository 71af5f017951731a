#pragma once
// kiv::IEffects: what the component object system asks of the effects
// subsystem (which lives above it): starting an effect on an instance at an
// attachment, and firing an effect's triggers of a kind at a position. The
// effects subsystem installs its implementation; the default starts nothing
// and counts what it was asked (development statistics, tests).

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class IEffects
{
public:
    virtual ~IEffects() {}

    // Starts `effect` (an effect reference of design data) on the instance;
    // `flags` are the start flags, the two indices its attachments.
    virtual void StartEffect(Instance* instance, uint32 effect, uint32 flags, int32 attach0, int32 attach1);
    // Fires the triggers of `triggerKind` of the effect `effectId` on the
    // instance at `position`.
    virtual void Dispatch(uint32 effectId, Instance* instance, uint32 triggerKind, const Vector3& position);

    uint32 GetStartCount() const { return m_starts; }
    uint32 GetDispatchCount() const { return m_dispatches; }

    // The effects in use (never null); Set(null) installs the default.
    static IEffects* Get();
    static void Set(IEffects* effects);

protected:
    uint32 m_starts = 0;
    uint32 m_dispatches = 0;
};
} // namespace kiv
