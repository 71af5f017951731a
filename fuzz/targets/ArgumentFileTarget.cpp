// The argument file "MIPO.arg" and the trace-log filter file
// "TraceLogFilters.txt", read by the shell's start-up through the file system
// (the start-up's own syntax for unit names installed).
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivGameShell/PCGameShell.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivSys/OptionManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const fuzz::FuzzFiles input(data, size);
    fuzz::MemoryFileSystem files;
    files.AddAll(input);
    g_pFS = &files;
    // The shell reads the files; the fuzz shell stays the one reports go to.
    PCGameShell shell;
    shell.m_argFile = true;
    OptionManager::Get()->SetOnUserSyntax(&StartupUserSyntax);
    shell.ReadArgFile();
    OptionManager::Get()->SetOnUserSyntax(nullptr);
    g_pFS = nullptr;
    return 0;
}
