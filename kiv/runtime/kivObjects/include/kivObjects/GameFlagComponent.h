#pragma once
// kiv::GameFlagComponent: the flag word every instance of the component
// object system carries from its initialisation (held by the instance, not
// in an array). The word is saved with the instance; bit 3 comes from the
// object data's first flag word bit 23. What the other bits and fields mean
// is the game's flag code.

#include "kivObjects/ISavableComponent.h"

class Instance;

namespace kiv
{
class GameFlagComponent : public ISavableComponent
{
public:
    enum Flag : uint32
    {
        kFromObjectData = 1u << 3,
    };

    explicit GameFlagComponent(Instance* instance);
    ~GameFlagComponent() override {}
    // Every field back to the state after construction.
    void Reset();
    bool Save(SaveWriter& writer) override;
    bool Restore(SaveReader& reader) override;

    uint32 m_flags;
    int32 m_value;       // -1 after a reset
    void* m_pointer;
    uint32 m_word;
    uint8 m_stateBits;   // two low bits
    Instance* m_instance;
    uint32 m_words[2];
    void* m_list;
    uint32 m_count;
    uint32 m_last;
};
} // namespace kiv
