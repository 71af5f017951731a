#pragma once
// kiv::ISavableComponent: the base of every instance component that saves
// state or owns a networked object. Save writes the component's state, Restore
// reads it back (both default to nothing); CreateDM makes the network object
// (nothing by default). `m_netHandle` is that object's id, 0 for none.

#include "kivObjects/SaveStream.h"

namespace kiv
{
class ISavableComponent
{
public:
    ISavableComponent() : m_netHandle(0) {}
    virtual ~ISavableComponent() {}
    virtual bool Save(SaveWriter& writer)
    {
        KIV_UNUSED(writer);
        return true;
    }
    virtual bool Restore(SaveReader& reader)
    {
        KIV_UNUSED(reader);
        return true;
    }
    virtual void CreateDM() {}

    uint32 GetNetHandle() const { return m_netHandle; }

protected:
    uint32 m_netHandle;
};
} // namespace kiv
