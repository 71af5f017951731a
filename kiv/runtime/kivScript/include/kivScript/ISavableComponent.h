#pragma once
// kiv::ISavableComponent: the base of every instance component that saves
// state or owns a networked object. Save writes the component's state, Restore
// reads it back (both default to nothing); CreateDM makes the network object
// (nothing by default). `m_netHandle` is that object's id, 0 for none.
//
// It lives here, below the component object system, because the script
// components derive from it too: one class for both.

#include "kivSys/Types.h"

namespace kiv
{
class SaveWriter;
class SaveReader;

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
