#pragma once
// NsInstance: the native base of script classes that run for one world
// instance ("instance"): the intro script of a placed object or the object
// script of a born one. The instance's script component binds it to its
// instance before starting it and unbinds it when it is cleared; the
// pointer is valid exactly while the binding lasts.

#include "script/NsGameBase.h"

class Instance;

class NsInstance : public NsGameBase
{
public:
    explicit NsInstance(kiv::ScriptType* type) : NsGameBase(type), m_instance(nullptr) {}

    // Binds (null: unbinds).
    virtual void SetInstance(Instance* instance) { m_instance = instance; }
    Instance* GetBoundInstance() const { return m_instance; }

protected:
    Instance* m_instance;
};
