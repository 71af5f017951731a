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
    StreamComponent() : m_currentUnit(0), m_previousUnit(0), m_introUnit(0) {}
    int32 m_currentUnit;
    int32 m_previousUnit;
    int32 m_introUnit;
};
} // namespace kiv
