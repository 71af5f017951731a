#include "MainLoop.h"
#include "MainStartup.h"

#include "kivGameShell/PCMain.h"

// The program's entry: the shell brings everything up, runs the game's main
// loop and takes it down again. The process then ends through the normal exit
// path, so the allocators' exit-time leak report runs after a normal end.
int main(int argc, char** argv)
{
    MAIN_RegisterWithShell();
    kiv::PCMain(argc, argv);
    return MAIN_GetExitCode();
}
