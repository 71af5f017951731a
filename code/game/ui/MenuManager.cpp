#include "ui/MenuManager.h"

namespace
{
MenuManager* s_menuManager = nullptr;
} // namespace

MenuManager* MenuManager::Get()
{
    // Function-local storage: no allocation, nothing to leak at exit.
    static MenuManager s_storage;
    if (!s_menuManager)
    {
        s_storage = MenuManager();
        s_menuManager = &s_storage;
    }
    return s_menuManager;
}

void MenuManager::Release()
{
    s_menuManager = nullptr;
}

kiv::uint32 MenuManager::OpenPopup(kiv::int32 id)
{
    KIV_UNUSED(id);
    ++m_openPopups;
    return m_nextHandle++;
}

void MenuManager::ClosePopup(kiv::uint32 handle)
{
    if (handle != 0 && m_openPopups > 0)
        --m_openPopups;
}

void MenuManager::SetPopupText(kiv::uint32 handle, const char* field, const char* text)
{
    KIV_UNUSED(handle);
    KIV_UNUSED(field);
    KIV_UNUSED(text);
}

bool MenuManager::IsMenuCollectionLoaded(kiv::uint32 collectionId) const
{
    KIV_UNUSED(collectionId);
    return true;
}

bool MenuManager::OpenPlayerMenu(kiv::int32 player, kiv::int32 menu)
{
    KIV_UNUSED(player);
    KIV_UNUSED(menu);
    return false;
}

bool MenuManager::IsPlayerMenuOpen(kiv::int32 player, kiv::int32 menu) const
{
    KIV_UNUSED(player);
    KIV_UNUSED(menu);
    return false;
}
