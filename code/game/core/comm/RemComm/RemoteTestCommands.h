#pragma once
// The automated test tool's commands: one immediate listener per command
// event ("brassmoth_ping" ...), created once by the game's initialisation and
// kept until the process ends (or UnregisterRemoteTestCommands). Each command
// acts on the primary player and does nothing without one; replies go back
// through the comm layer with origin 2 and the command's type.
//
// A command's argument is its payload read as text, used only when the text
// ends within the payload (otherwise the argument counts as missing).

#include "kivSys/Types.h"

class Msg;

// Creates the twelve listeners (the event system must exist).
void RegisterRemoteTestCommands();
// Deletes them (tests and shut-down).
void UnregisterRemoteTestCommands();
// The payload of `msg` as text, or null when there is none or it is not
// terminated within its size.
const char* GetRemoteCommandText(const Msg* msg);
