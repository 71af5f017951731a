#include "kivResource/DadezSectionFSLayer.h"

#include "jobs/DadezSectionInternal.h"

#include "kivFile/FileOptions.h"
#include "kivSys/Alloc.h"
#include "kivSys/Option.h"
#include "platform/Clock.h"

namespace kiv
{
namespace
{
DadezSectionFSLayer* s_pLayer = nullptr;

Option<bool>& LoadDumpBatching()
{
    static Option<bool> s_option("kivResource/Dadez/Enable Load-Dump batching", true);
    static const bool s_init = [] {
        s_option.AddName("DadezLoadDumpBatching");
        s_option.SetFlags(2);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

// Registered before main, so that the command line can set it.
const bool s_fsLayerOptionsRegistered = (LoadDumpBatching(), true);

struct LoadDumpState
{
    int32 nesting = 0;
    Array<uint32> deferred{dadez::QueueTag()};
};

LoadDumpState& GetLoadDump()
{
    static LoadDumpState s_state;
    return s_state;
}
} // namespace

DadezSectionFSLayer* DadezSectionFSLayer::Create(FileSystem* inner)
{
    KIV_ASSERT_MSG(inner, "inner");
    if (!inner)
        return nullptr;
    return KIV_NEW(DadezSectionFSLayer, dadez::InstanceTag(), inner);
}

DadezSectionFSLayer* DadezSectionFSLayer::Get()
{
    return s_pLayer;
}

DadezSectionFSLayer::DadezSectionFSLayer(FileSystem* inner) : FileSystemLayer(inner)
{
    KIV_ASSERT_MSG(!s_pLayer, "one section-loader layer");
    s_pLayer = this;
}

DadezSectionFSLayer::~DadezSectionFSLayer()
{
    if (s_pLayer == this)
        s_pLayer = nullptr;
}

bool DadezSectionFSLayer::IsBusy()
{
    if (DadezSectionLoader::HasPendingWork() || DadezLoadDump::IsOpen())
        return true;
    return FileSystemLayer::IsBusy();
}

void DadezSectionFSLayer::Update()
{
    FileSystemLayer::Update();
    DadezSectionLoader::Update();
}

void DadezSectionFSLayer::Synchronize()
{
    while (IsBusy())
    {
        Update();
        platform::SleepMilliseconds(10);
    }
}

int DadezSectionFSLayer::CompleteRequest(FileRequest* request)
{
    Synchronize();
    return request ? request->GetStatus() : FileRequest::COMPLETE;
}

namespace DadezLoadDump
{
namespace
{
bool Active()
{
    KIV_ASSERT_MSG(DadezSectionFSLayer::Get(), "g_dadezArchive");
    return DadezSectionFSLayer::Get() && LoadDumpBatching().Get();
}
} // namespace

void Begin()
{
    if (!Active())
        return;
    if (GetLoadDump().nesting++ == 0)
        DadezSectionLoader::SetPaused(true);
}

void End()
{
    if (!Active())
        return;
    LoadDumpState& state = GetLoadDump();
    KIV_ASSERT_MSG(state.nesting > 0, "s_numBatchedLoads");
    if (state.nesting <= 0 || --state.nesting > 0)
        return;
    Array<uint32> deferred(dadez::QueueTag());
    deferred = state.deferred;
    state.deferred.clear();
    for (uint32 uniqueId : deferred)
        DadezSectionLoader::Release(uniqueId, nullptr);
    DadezSectionLoader::SetPaused(false);
}

bool IsOpen()
{
    return GetLoadDump().nesting != 0;
}

void DeferRelease(uint32 uniqueId)
{
    GetLoadDump().deferred.push_back(uniqueId);
}
} // namespace DadezLoadDump
} // namespace kiv
