#pragma once
// NsGameGlobalsBase: the native base of the game-globals script class
// ("gameglobalsbase"), the one script object that runs from start-up to
// shut-down (ScriptGameGlobals creates and holds it). It adds nothing to
// NsGameBase.

#include "script/NsGameBase.h"

class NsGameGlobalsBase : public NsGameBase
{
public:
    explicit NsGameGlobalsBase(kiv::ScriptType* type) : NsGameBase(type) {}
};
