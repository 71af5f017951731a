// kivShellHelper <mode>: the small program the shell's process tests start.
//   run   the whole program (PCMain) until a signal ends it; writes "R" to the
//         file descriptor in KIV_SHELL_READY_FD once the main loop is entered
//   leak  ends normally leaving one block behind
#include "kivGameShell/PCMain.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocConfigure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
void NotifyParentOfStep(const char* step)
{
    if (std::strcmp(step, "MainLoop") != 0)
        return;
    if (const char* fd = std::getenv("KIV_SHELL_READY_FD"))
        (void)!write(std::atoi(fd), "R", 1);
}
} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "run") == 0)
    {
        kiv::SetStartupTraceHook(&NotifyParentOfStep);
        char* args[] = {argv[0], nullptr};
        kiv::PCMain(1, args);
        return 0;
    }
    if (std::strcmp(mode, "leak") == 0)
    {
        void* lost = KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), 48, kiv::kMemTagDebug);
        std::printf("lost block %p\n", lost);
        kiv::Alloc::SetMainReturnedNormally(true);
        return 0;
    }
    std::fprintf(stderr, "usage: kivShellHelper run|leak\n");
    return 2;
}
