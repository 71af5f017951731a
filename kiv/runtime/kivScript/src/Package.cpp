// Script packages: the sorted type table of one namespace.
#include "kivScript/Package.h"

#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/SymbolManager.h"

namespace kiv
{
Package::Package(const Symbol& name) : m_name(name), m_scripts(ScriptMemTags::ContainerArray())
{
    KIV_ASSERT_MSG(!m_name.empty(), "package && !package->GetName().empty()");
    if (ScriptManager* manager = ScriptManager::Get())
        manager->RegisterPackage(this);
}

Package::~Package()
{
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->UnregisterPackage(this);
    if (SymbolManager::s_instance)
        for (const Entry& e : m_scripts)
            if (e.m_name)
                SymbolManager::s_instance->ReleaseSymbol(e.m_name);
    m_scripts.clear();
}

uint32 Package::LowerBound(uint16 name) const
{
    uint32 lo = 0;
    uint32 hi = m_scripts.size();
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2;
        if (m_scripts[mid].m_name < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool Package::AddType(ScriptType* type)
{
    if (!type)
        return false;
    const uint16 name = type->GetStreamData()->m_name.nocaseStr;
    const uint32 at = LowerBound(name);
    if (at < m_scripts.size() && m_scripts[at].m_name == name)
    {
        KIV_ASSERTF(false, "\"!Scripts::cursor(m_scripts).FindKey(script->GetName().nocaseStr)\" for %s",
                    *m_name.c_str() ? m_name.c_str() : "???");
        return false;
    }
    const Entry entry = {name, type};
    if (!m_scripts.insert(m_scripts.begin() + at, entry))
        return false;
    if (name && SymbolManager::s_instance)
        SymbolManager::s_instance->AddRefSymbol(name);
    return true;
}

bool Package::RemoveType(ScriptType* type)
{
    KIV_ASSERT_MSG(type && type->GetStreamData()->m_packageName == m_name.GetID(),
                   "script && script->GetPackageName() == this->GetName()");
    if (!type)
        return false;
    for (uint32 i = 0; i < m_scripts.size(); ++i)
    {
        if (m_scripts[i].m_type != type)
            continue;
        const uint16 name = m_scripts[i].m_name;
        m_scripts.erase(m_scripts.begin() + i);
        if (name && SymbolManager::s_instance)
            SymbolManager::s_instance->ReleaseSymbol(name);
        return true;
    }
    return false;
}

ScriptType* Package::FindType(const Symbol& name) const
{
    const uint32 at = LowerBound(name.GetID());
    if (at < m_scripts.size() && m_scripts[at].m_name == name.GetID())
        return m_scripts[at].m_type;
    return nullptr;
}
} // namespace kiv
