#pragma once
// The event system's view of world instances (core/event/EventInstanceAccess.h)
// over the world's instance table: intro unique ids, names, the player flag of
// an instance's object, and the post of an event to its object.

void EventSystem_InstallGameInstanceAccess();
void EventSystem_RemoveGameInstanceAccess();
