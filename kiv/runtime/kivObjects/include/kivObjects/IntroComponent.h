#pragma once
// kiv::IntroComponent: the intro an instance was introduced from (null for
// births) and the intro's type-tagged data block ("IntroComponentArray").

#include "kivObjects/ISavableComponent.h"

#include "kivMath/Vector3.h"

struct Intro;

namespace kiv
{
class IntroComponent : public ISavableComponent
{
public:
    IntroComponent() : m_intro(nullptr), m_dataBlock(nullptr), m_recordedPosition(0.0f, 0.0f, 0.0f, 0.0f) {}
    Intro* m_intro;
    const void* m_dataBlock;
    Vector3 m_recordedPosition;
};
} // namespace kiv
