#pragma once
// What the input module needs of subsystems above it: the game's design-data
// record and frame timing, the player's input-action record, and the user
// interface's movies. Each is a small interface the owning subsystem
// registers once it exists; without one the input module behaves as the
// comments below say. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct InputConfig;

// The game's global design-data record and frame-timing record.
class IInputGameData
{
public:
    // The table of NUM_INPUTCONFIGS configuration pointers, or null.
    virtual const InputConfig* const* GetInputConfigs() = 0;
    // The design-data id of the stick response table (looked up through the
    // design-data section on every use).
    virtual uint32 GetStickResponseTableId() = 0;
    // The length of the last frame in 30 Hz frames (the frame timing's
    // multiplier); above 0.
    virtual float GetTimeMult() = 0;

protected:
    ~IInputGameData() {}
};

// The players' input-action records: one flag byte per INPUTACTION value
// (bit 2: allowed, bit 4: on; masked with 0xF8 equal to 0x18 while on: forced
// by an action graph or a script).
class IInputPlayers
{
public:
    enum Which
    {
        kLocalPlayer = 0,   // player slot 0 of the player manager
        kPrimaryPlayer = 1, // the debug-chosen primary player
    };
    // False when that player, or its record, does not exist.
    virtual bool GetActionFlags(int which, int action, uint8* flags) = 0;

protected:
    ~IInputPlayers() {}
};

// The user interface's movies.
class IInputUI
{
public:
    // Sets a boolean variable in every loaded movie.
    virtual void SetGlobalBool(const char* path, bool value) = 0;
    // Invokes a method without arguments in every loaded movie.
    virtual void Invoke(const char* method) = 0;
    // One mouse-button event {type 2 down / 3 up, button number, mouse 0}.
    virtual void DispatchMouseButton(int type, int button) = 0;

protected:
    ~IInputUI() {}
};

// Registration (null unregisters). Not owned.
void INPUT_SetGameData(IInputGameData* data);
IInputGameData* INPUT_GetGameData();
void INPUT_SetPlayers(IInputPlayers* players);
IInputPlayers* INPUT_GetPlayers();
void INPUT_SetUI(IInputUI* ui);
IInputUI* INPUT_GetUI();
} // namespace kiv
