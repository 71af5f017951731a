#pragma once
// kiv::StreamComponent: which stream units an instance belongs to: the unit
// it stands in now, the one before, and the unit it was introduced in. The
// streaming side moves instances between units; this is the record it keeps
// per instance ("StreamComponentArray").

#include "kivObjects/ISavableComponent.h"

namespace kiv
{
class StreamComponent : public ISavableComponent
{
public:
    enum Flag : uint32
    {
        kFollowsCurrentUnit = 1u << 0, // the instance follows the current unit
        kNoSignalCheck = 1u << 1,      // the instance does not check stream signals
    };

    StreamComponent() : m_currentUnit(0), m_previousUnit(0), m_introUnit(0), m_flags(0) {}
    int32 m_currentUnit;
    int32 m_previousUnit;
    int32 m_introUnit;
    uint32 m_flags;
};
} // namespace kiv
