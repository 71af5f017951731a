#include "kivFile/FileOptions.h"

#include "kivFile/FileSystemStack.h"
#include "kivFile/MSFileSystem.h"

namespace kiv
{
namespace
{
bool AcceptAny(Option<bool>*, bool*)
{
    return true;
}

void OnSuspendChanged(Option<bool>* option)
{
    MSFileSystem* leaf = GetWin32FileSystem();
    if (!leaf)
        return;
    // The "FileSystem" thread may be inside the leaf.
    LockFileSystem();
    if (option->Get())
        leaf->Suspend();
    else
        leaf->Resume();
    UnlockFileSystem();
}
} // namespace

namespace FileOptions
{
Option<bool>& SuspendFileSystem()
{
    static Option<bool> s_option("kivFile/Suspend file system", false);
    static const bool s_init = [] {
        s_option.AddName("SuspendFS");
        s_option.SetHelp("Suspend file system");
        s_option.SetOverrideValue(false);
        s_option.SetOnPreModify(&AcceptAny);
        s_option.SetOnPostModify(&OnSuspendChanged);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<int>& ThreadedWaitTime()
{
    static Option<int> s_option("kivFile/Threaded FS Wait Time", 0);
    return s_option;
}

Option<bool>& StallFileSystem()
{
    static Option<bool> s_option("kivFile/Stall file system", false);
    static const bool s_init = [] {
        s_option.AddName("StallFS");
        s_option.SetHelp("Block FileSystem::Update");
        s_option.SetOverrideValue(true);
        s_option.SetOnPreModify(&AcceptAny);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& SortReads()
{
    static Option<bool> s_option("kivFile/Sort file requests for sequential reading", true);
    static const bool s_init = [] {
        s_option.AddName("SortReads");
        s_option.SetHelp("Optimizes the order of read requests");
        s_option.SetOverrideValue(true);
        s_option.SetOnPreModify(&AcceptAny);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& UseThreadedFileSystem()
{
    static Option<bool> s_option("kivFile/Use threaded filesystem", true);
    static const bool s_init = [] {
        s_option.AddName("threadedfs");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& AllowDadezArchive()
{
    static Option<bool> s_option("kivResource/Dadez/Allow Dadez Archive", true);
    static const bool s_init = [] {
        s_option.AddName("dadez");
        s_option.SetFlags(0x22);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}
} // namespace FileOptions

namespace
{
// Registers every option before main, in this order.
struct Registrar
{
    Registrar()
    {
        FileOptions::SuspendFileSystem();
        FileOptions::ThreadedWaitTime();
        FileOptions::AllowDadezArchive();
        FileOptions::StallFileSystem();
        FileOptions::SortReads();
        FileOptions::UseThreadedFileSystem();
    }
} s_registrar;
} // namespace
} // namespace kiv
