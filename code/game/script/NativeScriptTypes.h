#pragma once
// The descriptors of the native script classes the game has so far, one per
// native base, each binding its natives by function index when its script
// type is linked: "corebase" (package "code/game/script/core/core"),
// "gamebase", "gameglobalsbase", "instance", "triggervolumebase" and
// "uberobjectbase" (package "code/game/script/game/game").

// Hands every descriptor to the script manager (which must exist); the
// manager keeps them until it is deleted.
void RegisterNativeScriptTypes();
