#pragma once
// kiv::MeshComponent: which of its object's models an instance shows (the
// base model index and the current render model) ("MeshComponentArray").

#include "kivObjects/ISavableComponent.h"

class Instance;

namespace kiv
{
class MeshComponent : public ISavableComponent
{
public:
    enum : uint8
    {
        kInvalidModel = 0xFF
    };

    MeshComponent() : m_owner(nullptr), m_baseModel(0), m_currentModel(0), m_word(0), m_followingWord(0) {}

    // Model index from the design data; a negative index means "no model".
    void SetModel(int32 index)
    {
        m_baseModel = index < 0 || index > 0xFE ? uint8(kInvalidModel) : uint8(index);
        m_currentModel = m_baseModel;
    }
    uint8 GetCurrentModel() const { return m_currentModel; }

    Instance* m_owner;
    uint8 m_baseModel;
    uint8 m_currentModel;
    uint32 m_word;          // saved with uber-object sections
    uint32 m_followingWord; // cleared when that word is restored
};
} // namespace kiv
