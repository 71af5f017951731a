#pragma once
// MenuManager: the game's menus and popups, as far as the main loop and the
// main state machine call them so far. No screen exists yet: popups are
// counted, texts localise to their own ids, every collection counts as
// loaded. Main thread only.

#include "kivSys/Types.h"

class MenuManager
{
public:
    // Created on first use; Release deletes it.
    static MenuManager* Get();
    static void Release();

    // -1 none, 0 front end, 1 in game.
    void SetInGameContext(kiv::int32 context) { m_inGameContext = context; }
    kiv::int32 GetInGameContext() const { return m_inGameContext; }
    // Opens popup `id`; the handle (never 0) closes it again.
    kiv::uint32 OpenPopup(kiv::int32 id);
    void ClosePopup(kiv::uint32 handle);
    kiv::uint32 GetOpenPopupCount() const { return m_openPopups; }
    void SetPopupText(kiv::uint32 handle, const char* field, const char* text);
    // The localised text of a string name: the name itself until texts exist.
    const char* LocalizeString(const char* name) const { return name ? name : ""; }
    void LoadingScreenUpdate() {}
    bool IsMenuCollectionLoaded(kiv::uint32 collectionId) const;
    void LoadMenuCollection(kiv::uint32 collectionId) { KIV_UNUSED(collectionId); }
    void UnloadMenuCollection(kiv::uint32 collectionId) { KIV_UNUSED(collectionId); }
    // Player menus (18 status, 19 full-screen status); none can open yet.
    bool IsPlayerMenuOpen(kiv::int32 player, kiv::int32 menu) const;
    // Opens a player menu; false when it could not open (always, so far).
    bool OpenPlayerMenu(kiv::int32 player, kiv::int32 menu);
    void ClosePlayerMenus() {}

private:
    MenuManager() : m_inGameContext(-1), m_openPopups(0), m_nextHandle(1) {}

    kiv::int32 m_inGameContext;
    kiv::uint32 m_openPopups;
    kiv::uint32 m_nextHandle;
};
