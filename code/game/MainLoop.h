#pragma once
// MAIN_MainLoop: the game's outermost routine, run once by the shell after
// the window, the file systems and the render device exist. It runs the
// start-up, one pass per frame over the game's top-level services (save and
// load requests, storage tasks, the main state machine, menus, users, the
// streaming queue, error and notification managers) ending with the shell's
// frame, whose false answer ends the loop, and then the release of everything.

// Always 0. Without a start-up nothing else runs (what the start-up made is
// released all the same).
int MAIN_MainLoop(const char* commandLine);

// Registers MAIN_MainLoop as the shell's game main loop (the program's entry
// calls it before the shell starts).
void MAIN_RegisterWithShell();

// The main loop's pass counter and its "leave requested" state (tests).
unsigned MAIN_GetPassCount();
