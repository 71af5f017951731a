#include "kivSys/Symbol.h"

#include "kivSys/SymbolManager.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Keeps the manager alive from the first symbol made from a text until exit.
struct ManagerHolder
{
    ManagerHolder() { SymbolManager::AcquireInstance(); }
    ~ManagerHolder() { SymbolManager::ReleaseInstance(); }
};

SymbolManager* Manager()
{
    KIV_ASSERT(SymbolManager::s_instance != 0);
    return SymbolManager::s_instance;
}
} // namespace

Symbol::Symbol(const char* text, bool dynamic) : m_id(0)
{
    static ManagerHolder s_holder;
    if (!text || !text[0])
        return;
    SymbolManager* manager = Manager();
    if (!manager)
        return;
    m_id = manager->GetSymbolID(text, dynamic);
    if (m_id != 0)
        manager->AddRefSymbol(m_id);
}

Symbol::Symbol(uint16 id) : m_id(id)
{
    if (m_id == 0)
        return;
    if (SymbolManager* manager = Manager())
        manager->AddRefSymbol(m_id);
    else
        m_id = 0;
}

Symbol::Symbol(const Symbol& other) : Symbol(other.m_id)
{
}

Symbol& Symbol::operator=(const Symbol& other)
{
    if (m_id == other.m_id)
        return *this;
    SymbolManager* manager = Manager();
    if (!manager)
        return *this;
    if (other.m_id != 0)
        manager->AddRefSymbol(other.m_id);
    if (m_id != 0)
        manager->ReleaseSymbol(m_id);
    m_id = other.m_id;
    return *this;
}

Symbol::~Symbol()
{
    if (m_id == 0)
        return;
    if (SymbolManager* manager = Manager())
        manager->ReleaseSymbol(m_id);
}

const char* Symbol::c_str() const
{
    if (m_id == 0)
        return "";
    SymbolManager* manager = Manager();
    return manager ? manager->GetString(m_id) : "";
}
} // namespace kiv
