#include "kivWorld/scene/IMFTreeProcess.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorkBudget.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/unit/WorldData.h"

#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
enum TreeUnitState : uint32
{
    kUnitStart = 0,
    kUnitGather = 1,
    kUnitCollision = 2,
    kUnitClassify = 3,
    kUnitCells = 4,
    kUnitAddEntities = 5,
    kUnitDone = 6,
};
enum TreeCellState : uint32
{
    kCellStart = 0,
    kCellBuildTree = 1,
    kCellBuildLod = 2,
    kCellAddToCell = 3,
    kCellDone = 4,
};

// The phases of the build report (microseconds).
enum Timer : uint32
{
    kTimeTotal,
    kTimeTotalWasted,
    kTimeGather,
    kTimeRmi,
    kTimeCollision,
    kTimeClassify,
    kTimeClassifyOverhead,
    kTimeVolume,
    kTimeQuery,
    kTimeLists,
    kTimeEntities,
    kTimeTree,
    kTimeTreeBuild,
    kTimeTreeOverhead,
    kTimeLod,
    kTimeLodBuild,
    kTimeLodOffset,
    kTimeTerrain,
    kTimeFinalize,
    kTimeCallback,
    kTimeDebug,
    kTimeSpare,
    kNumTimers,
};
const char* const kTimerNames[kNumTimers - 1] = {
    "total construction time",   "total construction time, including wasted time",
    "1) gathering",              "1.1) RMI instantiation",
    "1.2) collision mesh instantiation", "2) classification",
    "2.1) overhead",             "2.2) RMI get volume",
    "2.3) query",                "2.4) list building",
    "3) entity instantiation",   "4) IMF tree construction",
    "4.1) build",                "4.2) overhead",
    "5) LOD tree construction",  "5.1) build",
    "5.2) offset",               "6) add terrain",
    "6.1) finalize",             "callback",
    "debug",
};

IIMFTreeProcessListener* s_listener = nullptr;
uint32 s_skipFrames = 0;
uint32 s_slowCounter = 0;

uint32 ImfTreeTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/IMFTreeProcess");
    return s_tag;
}

Option<bool>& TraceBuildStats()
{
    static Option<bool> s_option("kivScene/IMF Tree/Trace/Trace Build Stats", false);
    return s_option;
}
Option<bool>& ExtraVerbose()
{
    static Option<bool> s_option("kivScene/IMF Tree/Trace/Be Extra Verbose", false);
    return s_option;
}
const bool s_imfTreeOptions = (TraceBuildStats(), ExtraVerbose(), true);

bool Tracing()
{
    return WorldOptions::ImfTreeTraceMessages().Get();
}

// Costs count as a whole update each while the process advances one state per update.
uint32 Costed(uint32 cost)
{
    return cost && WorldOptions::ImfTreeOneStatePerUpdate().Get() ? 1000000u : cost;
}

bool TestMaskBit(const uint8* mask, uint32 i)
{
    return (mask[i >> 3] >> (i & 7)) & 1u;
}
void SetMaskBit(uint8* mask, uint32 i)
{
    mask[i >> 3] = uint8(mask[i >> 3] | (1u << (i & 7)));
}

int32 TreeUnitIdOf(const StreamUnit* unit)
{
    return unit ? unit->StreamUnitID : -1;
}

struct UnitWorker;

struct CellWorker
{
    uint32 m_state = kCellDone;
    UnitWorker* m_owner = nullptr;
    uint8 m_mask[IMFTreeProcess::kMaskBytes];
    uint32 m_imfCount = 0;
    SceneCell* m_cell = nullptr;
    ImfRef** m_tree = nullptr; // the batch's references, built in the tree step
    uint32 m_treeCount = 0;

    void Start(UnitWorker* owner, const uint8* mask, uint32 imfCount, SceneCell* cell)
    {
        m_state = kCellStart;
        m_owner = owner;
        std::memcpy(m_mask, mask, sizeof(m_mask));
        m_imfCount = imfCount;
        m_cell = cell;
        m_tree = nullptr;
        m_treeCount = 0;
    }
    uint32 Cost() const
    {
        switch (m_state)
        {
        case kCellBuildTree:
            return Costed(m_imfCount * 7);
        case kCellBuildLod:
            return Costed(m_imfCount * 2);
        case kCellAddToCell:
            return Costed(m_imfCount ? 250u : 0u);
        default:
            return 0;
        }
    }
    void FreeTree()
    {
        if (m_tree)
            Alloc::GetDefaultAllocator()->Free(m_tree);
        m_tree = nullptr;
        m_treeCount = 0;
    }
    void Step();
};

CellWorker s_cellPool[IMFTreeProcess::kNumCellWorkers];

struct UnitWorker
{
    uint32 m_state = kUnitDone;
    int32 m_unitId = -1;
    int32 m_layer = 0;
    ImfRef** m_refs = nullptr;
    uint32 m_count = 0;
    StreamUnit* m_source = nullptr;
    StreamUnit* m_filter = nullptr;
    uint8* m_mask = nullptr;
    bool m_maskEmpty = true;
    uint32 m_gathered = 0;
    CellWorker* m_cellWorkers[IMFTreeProcess::kNumCellWorkers];
    uint32 m_numCellWorkers = 0;
    Array<uint16> m_orphans;
    uint64 m_timers[kNumTimers];

    void Start(ImfRef** refs, uint32 count, StreamUnit* source, int32 layer, StreamUnit* filter)
    {
        KIV_ASSERT_MSG(m_state == kUnitDone, "m_state == State_Done");
        KIV_ASSERT_MSG(m_mask == nullptr, "m_imfRefMask == 0");
        KIV_ASSERT_MSG(m_orphans.size() == 0, "m_orphanList.empty()");
        FreeMask();
        m_orphans.clear();
        KIV_ASSERT_MSG(count <= IMFTreeProcess::kBitCount, "imfRefCount <= kBitCount");
        m_state = kUnitStart;
        m_unitId = TreeUnitIdOf(source);
        m_layer = layer;
        m_refs = refs;
        m_count = count < IMFTreeProcess::kBitCount ? count : uint32(IMFTreeProcess::kBitCount);
        m_source = source;
        m_filter = filter;
        m_maskEmpty = true;
        m_gathered = 0;
        m_numCellWorkers = 0;
        std::memset(m_cellWorkers, 0, sizeof(m_cellWorkers));
        std::memset(m_timers, 0, sizeof(m_timers));
    }
    void FreeMask()
    {
        if (m_mask)
            Alloc::GetDefaultAllocator()->Free(m_mask);
        m_mask = nullptr;
    }
    uint32 Cost() const
    {
        switch (m_state)
        {
        case kUnitGather:
            return Costed(m_count);
        case kUnitCollision:
            return Costed(m_filter ? 0u : m_count);
        case kUnitClassify:
            return Costed(m_gathered * 5);
        case kUnitAddEntities:
            return Costed(m_orphans.size() * 5 + m_gathered);
        default:
            return 0;
        }
    }
    void Step(IMFTreeProcess::Budget& budget);
    void Gather();
    void Classify();
    bool StepCells(IMFTreeProcess::Budget& budget);
    void AddEntities();
    void Settle();
    void Report(bool nothingToDo) const;
    void Cancel();
};

UnitWorker s_unitWorkers[IMFTreeProcess::kNumUnitWorkers];
uint32 s_treeHead = 0;
uint32 s_treeTail = 0;

void CellWorker::Step()
{
    KIV_ASSERT_MSG(m_state != kCellDone, "m_state != State_Done");
    UnitWorker* owner = m_owner;
    const uint64 t0 = WorkBudget::Now();
    switch (m_state)
    {
    case kCellStart:
        m_state = kCellBuildTree;
        break;
    case kCellBuildTree:
    {
        // The tree is the batch's references (the renderer batches them).
        FreeTree();
        if (m_imfCount)
            m_tree = static_cast<ImfRef**>(
                Alloc::GetDefaultAllocator()->Alloc(m_imfCount * uint32(sizeof(ImfRef*)), ImfTreeTag()));
        for (uint32 i = 0; m_tree && owner && i < owner->m_count && m_treeCount < m_imfCount; ++i)
            if (TestMaskBit(m_mask, i))
                m_tree[m_treeCount++] = owner->m_refs[i];
        if (owner)
            owner->m_timers[kTimeTree] += WorkBudget::Now() - t0;
        m_state = kCellBuildLod;
        break;
    }
    case kCellBuildLod:
        if (owner)
            owner->m_timers[kTimeLod] += WorkBudget::Now() - t0;
        m_state = kCellAddToCell;
        break;
    case kCellAddToCell:
    {
        StreamUnit* cellUnit = s_listener && m_cell ? s_listener->UnitOfCell(m_cell) : nullptr;
        const bool fits = !owner || !owner->m_filter || owner->m_filter == cellUnit;
        KIV_ASSERT_MSG(fits, "!pUnitFilter || pUnitFilter == IMFTree_StreamUnitFromCellGroup(pCellGroup)");
        if (fits && s_listener && owner && m_treeCount)
            s_listener->TreeBuilt(owner->m_source, owner->m_layer, owner->m_filter, m_cell, m_tree, m_treeCount);
        FreeTree();
        if (owner)
            owner->m_timers[kTimeTerrain] += WorkBudget::Now() - t0;
        m_state = kCellDone;
        m_owner = nullptr;
        break;
    }
    default:
        m_state = kCellDone;
        break;
    }
}

void UnitWorker::Gather()
{
    for (uint32 i = 0; i < m_count; ++i)
    {
        ImfRef* ref = m_refs[i];
        if (ref && s_listener && s_listener->GatherImf(ref, m_source, m_layer, m_filter))
        {
            SetMaskBit(m_mask, i);
            ++m_gathered;
        }
    }
    m_maskEmpty = m_gathered == 0;
}

void UnitWorker::Classify()
{
    using P = IMFTreeProcess;
    uint8* scratch = static_cast<uint8*>(
        Alloc::GetDefaultAllocator()->Alloc(P::kMaxBatches * P::kMaskBytes, ImfTreeTag()));
    SceneCell* batchCell[P::kMaxBatches];
    uint32 batchCount[P::kMaxBatches];
    uint32 numBatches = 0;
    uint32 none = 0, one = 0, several = 0, exteriors = 0, rejected = 0;
    for (uint32 i = 0; scratch && i < m_count; ++i)
    {
        if (!TestMaskBit(m_mask, i))
            continue;
        SceneCell* cells[P::kMaxModelCells];
        bool exterior = false, hasVolume = true;
        const uint32 n = s_listener ? s_listener->QueryCells(m_refs[i], m_source, m_filter, cells, P::kMaxModelCells,
                                                             exterior, hasVolume)
                                    : 0u;
        if (!hasVolume)
        {
            if (ExtraVerbose().Get())
                TraceLogPrintf(StreamLog().GetIndex(),
                               "IMF tree: ignoring IMF instance: unable to get bounding volume: %s\n",
                               m_refs[i]->name ? m_refs[i]->name : "");
            ++rejected;
            continue;
        }
        if (exterior)
        {
            ++exteriors;
            TraceLogPrintf(StreamLog().GetIndex(), "IMF tree: %s wants to be added to the exterior cell\n",
                           m_refs[i]->name ? m_refs[i]->name : "");
        }
        // No cell, or as many as the query holds: a scene entity of its own.
        if (n == 0 || n >= P::kMaxModelCells || exterior)
        {
            n == 0 ? ++none : ++several;
            if (!m_filter)
                m_orphans.push_back(uint16(i));
            continue;
        }
        n == 1 ? ++one : ++several;
        for (uint32 j = 0; j < n; ++j)
        {
            if (m_filter && s_listener->UnitOfCell(cells[j]) != m_filter)
                continue;
            uint32 b = 0;
            while (b < numBatches && batchCell[b] != cells[j])
                ++b;
            if (b == numBatches)
            {
                if (numBatches == P::kMaxBatches)
                {
                    KIV_ASSERT_MSG(false, "classification found too many cells. programmer note: increase max cells!");
                    continue;
                }
                std::memset(scratch + b * P::kMaskBytes, 0, P::kMaskBytes);
                batchCell[b] = cells[j];
                batchCount[b] = 0;
                ++numBatches;
            }
            SetMaskBit(scratch + b * P::kMaskBytes, i);
            ++batchCount[b];
        }
    }
    if (Tracing())
        TraceLogPrintf(StreamLog().GetIndex(),
                       "IMF tree: instance cell query results: %d (R), %d (E), %d (0), %d (1), %d (+), max=%d\n",
                       int(rejected), int(exteriors), int(none), int(one), int(several), int(P::kMaxModelCells));
    if (m_filter && one + several > 1000)
        TraceLogPrintf(StreamLog().GetIndex(),
                       "IMF tree: warning: more than 1000 IMFs need update during refresh! could be large cell "
                       "group overlap\n");
    for (uint32 b = 0; b < numBatches; ++b)
    {
        CellWorker* free = nullptr;
        for (uint32 c = 0; c < P::kNumCellWorkers && !free && m_numCellWorkers < P::kNumCellWorkers; ++c)
            if (s_cellPool[c].m_state == kCellDone && !s_cellPool[c].m_owner)
                free = &s_cellPool[c];
        if (free)
        {
            free->Start(this, scratch + b * P::kMaskBytes, batchCount[b], batchCell[b]);
            m_cellWorkers[m_numCellWorkers++] = free;
            continue;
        }
        KIV_ASSERT_MSG(false, "using adhoc cell worker. consider increasing the worker count");
        CellWorker* adhoc = KIV_NEW(CellWorker, ImfTreeTag());
        if (!adhoc)
            continue;
        adhoc->Start(this, scratch + b * P::kMaskBytes, batchCount[b], batchCell[b]);
        while (adhoc->m_state != kCellDone)
            adhoc->Step();
        KIV_DELETE(adhoc);
    }
    if (scratch)
        Alloc::GetDefaultAllocator()->Free(scratch);
}

bool UnitWorker::StepCells(IMFTreeProcess::Budget& budget)
{
    bool allDone = true;
    for (uint32 c = 0; c < m_numCellWorkers; ++c)
    {
        CellWorker* w = m_cellWorkers[c];
        while (w && w->m_state != kCellDone && budget.m_keepGoing && budget.Allows(w->Cost()))
            w->Step();
        if (w && w->m_state == kCellDone)
        {
            w->m_owner = nullptr; // back to the pool
            m_cellWorkers[c] = nullptr;
        }
        else if (w)
            allDone = false;
    }
    return allDone;
}

// The worker lets go of the references it gathered.
void UnitWorker::Settle()
{
    for (uint32 i = 0; m_mask && s_listener && i < m_count; ++i)
        if (TestMaskBit(m_mask, i) && m_refs[i])
            s_listener->ReleaseImf(m_refs[i]);
}

void UnitWorker::AddEntities()
{
    KIV_ASSERT_MSG(m_mask != nullptr, "m_imfRefMask != 0");
    Settle();
    if (ExtraVerbose().Get() && m_orphans.size())
        KIV_ASSERT_MSG(false, "One or more IMF's could not be placed in cells..");
    for (uint32 k = 0; k < m_orphans.size(); ++k)
    {
        ImfRef* ref = m_refs[m_orphans[k]];
        if (s_listener)
            s_listener->AddEntity(ref, m_layer);
        if (Tracing())
            TraceLogPrintf(StreamLog().GetIndex(), "%s: created scene entity for %s IMF instance: %s\n",
                           "kiv::DoAddEntities", (ref->flags & 2u) ? "exterior" : "orphaned",
                           ref->name ? ref->name : "");
    }
    m_orphans.clear();
    FreeMask();
}

void UnitWorker::Report(bool nothingToDo) const
{
    if (!TraceBuildStats().Get())
        return;
    const double ms = 1.0 / 1000.0;
    if (nothingToDo)
    {
        TraceLogPrintf(StreamLog().GetIndex(),
                       "IMF tree: nothing to do for [unit=%06d, layerIdx=%+04d]:\n\ttotal construction time, "
                       "including wasted time (MS): %g\n\t1) gathering time (MS): %g\n\t2) collision mesh "
                       "instantiation time (MS): %g\n",
                       int(m_unitId), int(m_layer), double(m_timers[kTimeTotalWasted]) * ms,
                       double(m_timers[kTimeGather]) * ms, double(m_timers[kTimeCollision]) * ms);
        return;
    }
    TraceLogPrintf(StreamLog().GetIndex(), "IMF tree: %u models. here are the totals for [unit=%06d, layerIdx=%+04d]:\n",
                   m_gathered, int(m_unitId), int(m_layer));
    for (uint32 t = 0; t < kNumTimers - 1; ++t)
        TraceLogPrintf(StreamLog().GetIndex(), "\t%s (MS): %g\n", kTimerNames[t], double(m_timers[t]) * ms);
}

void UnitWorker::Step(IMFTreeProcess::Budget& budget)
{
    KIV_ASSERT_MSG(m_state != kUnitDone, "m_state != State_Done");
    const uint64 t0 = WorkBudget::Now();
    switch (m_state)
    {
    case kUnitStart:
        KIV_ASSERT_MSG(m_mask == nullptr, "m_imfRefMask == 0");
        FreeMask();
        m_mask = static_cast<uint8*>(Alloc::GetDefaultAllocator()->Alloc(IMFTreeProcess::kMaskBytes, ImfTreeTag()));
        if (!m_mask)
        {
            m_state = kUnitDone;
            break;
        }
        std::memset(m_mask, 0, IMFTreeProcess::kMaskBytes);
        m_state = kUnitGather;
        break;
    case kUnitGather:
        Gather();
        m_timers[kTimeGather] += WorkBudget::Now() - t0;
        if (m_filter && m_maskEmpty)
        {
            FreeMask();
            m_state = kUnitDone;
        }
        else
            m_state = kUnitCollision;
        break;
    case kUnitCollision:
        m_timers[kTimeCollision] += WorkBudget::Now() - t0;
        if (m_maskEmpty)
        {
            KIV_ASSERT_MSG(!m_filter, "m_unitFilter == 0 || m_imfRefMaskIsEmpty == false");
            FreeMask();
            m_state = kUnitDone;
        }
        else
            m_state = kUnitClassify;
        break;
    case kUnitClassify:
        Classify();
        m_timers[kTimeClassify] += WorkBudget::Now() - t0;
        m_state = kUnitCells;
        break;
    case kUnitCells:
        if (StepCells(budget))
            m_state = kUnitAddEntities;
        break;
    case kUnitAddEntities:
        AddEntities();
        m_timers[kTimeEntities] += WorkBudget::Now() - t0;
        m_state = kUnitDone;
        break;
    default:
        m_state = kUnitDone;
        break;
    }
    const uint64 spent = WorkBudget::Now() - t0;
    m_timers[kTimeTotal] += spent;
    m_timers[kTimeTotalWasted] += spent;
    if (m_state == kUnitDone)
        Report(m_maskEmpty);
}

void UnitWorker::Cancel()
{
    KIV_ASSERT_MSG(m_state != kUnitDone, "worker.m_state != IMFTreeUnitWorker::State_Done");
    // Unwound from its state: the cells' work that started is completed.
    for (uint32 guard = 0; m_state != kUnitDone && guard < 16; ++guard)
    {
        switch (m_state)
        {
        case kUnitAddEntities:
            m_orphans.clear();
            m_state = kUnitClassify;
            break;
        case kUnitCells:
        {
            for (uint32 c = 0; c < m_numCellWorkers; ++c)
                if (m_cellWorkers[c] && m_cellWorkers[c]->m_state == kCellStart)
                {
                    m_cellWorkers[c]->m_state = kCellDone;
                    m_cellWorkers[c]->m_owner = nullptr;
                    m_cellWorkers[c] = nullptr;
                }
            IMFTreeProcess::Budget unlimited = {0, -1, true};
            while (m_state == kUnitCells)
                Step(unlimited);
            break;
        }
        case kUnitClassify:
            m_state = kUnitCollision;
            break;
        case kUnitCollision:
            Settle();
            m_state = kUnitGather;
            break;
        case kUnitGather:
            FreeMask();
            m_state = kUnitStart;
            break;
        case kUnitStart:
            m_state = kUnitDone;
            break;
        default:
            KIV_ASSERT_MSG(false, "false");
            m_state = kUnitDone;
            break;
        }
    }
    FreeMask();
    m_orphans.clear();
    m_state = kUnitDone;
}

void RunToDone(UnitWorker& w)
{
    IMFTreeProcess::Budget unlimited = {0, -1, true};
    while (w.m_state != kUnitDone)
        w.Step(unlimited);
}

void AdvanceHead()
{
    while (s_treeHead != s_treeTail && s_unitWorkers[s_treeHead].m_state == kUnitDone)
        s_treeHead = (s_treeHead + 1) % IMFTreeProcess::kNumUnitWorkers;
}
} // namespace

bool IMFTreeProcess::Budget::Allows(uint32 cost)
{
    if (!m_keepGoing)
        return false;
    if (m_limit == -1 || cost == 0)
        return true;
    const uint64 now = WorkBudget::Now();
    if (m_start == 0)
    {
        m_start = now ? now : 1;
        return true;
    }
    const uint64 elapsed = now > m_start ? now - m_start : 0;
    if (uint64(uint32(m_limit)) >= cost + elapsed)
        return true;
    m_keepGoing = false;
    return false;
}

void IMFTreeProcess::SetListener(IIMFTreeProcessListener* listener)
{
    s_listener = listener;
}

void IMFTreeProcess::Start(ImfRef** refs, uint32 count, StreamUnit* source, int32 layer, StreamUnit* filter)
{
    if ((s_treeTail + 1) % kNumUnitWorkers == s_treeHead)
    {
        // The ring is full: the oldest worker is completed first.
        Budget unlimited = {0, -1, true};
        Update(unlimited, 1);
    }
    s_unitWorkers[s_treeTail].Start(refs, count, source, layer, filter);
    s_treeTail = (s_treeTail + 1) % kNumUnitWorkers;
    if (WorldOptions::ImfTreeImmediateFlush().Get())
    {
        Budget unlimited = {0, -1, true};
        Update(unlimited, -1);
    }
}

bool IMFTreeProcess::Update(Budget& budget, int32 workerLimit)
{
    int32 completed = 0;
    while (s_treeHead != s_treeTail && budget.m_keepGoing && (workerLimit < 0 || completed < workerLimit))
    {
        UnitWorker& w = s_unitWorkers[s_treeHead];
        if (Tracing())
            TraceLogPrintf(StreamLog().GetIndex(), "%s [src-unit=%06d, dst-unit=%+06d, layerIdx=%+04d]\n",
                           "kiv::IMFTreeProcessUpdate", int(w.m_unitId), int(TreeUnitIdOf(w.m_filter)), int(w.m_layer));
        while (w.m_state != kUnitDone && budget.m_keepGoing && budget.Allows(w.Cost()))
            w.Step(budget);
        if (w.m_state != kUnitDone)
            break;
        s_treeHead = (s_treeHead + 1) % kNumUnitWorkers;
        ++completed;
    }
    return s_treeHead == s_treeTail;
}

bool IMFTreeProcess::ProcessFrame(int32 limit)
{
    if (s_skipFrames)
    {
        --s_skipFrames;
        return true;
    }
    if (WorldOptions::ImfTreeSlowProcessing().Get() && (++s_slowCounter % kSlowFrames) != 0)
        return true;
    Budget budget = {0, limit, true};
    return Update(budget, -1);
}

void IMFTreeProcess::SetSkipFrames(uint32 frames)
{
    s_skipFrames = frames;
}

bool IMFTreeProcess::IsIdle()
{
    return s_treeHead == s_treeTail && s_unitWorkers[s_treeHead].m_state == kUnitDone;
}

void IMFTreeProcess::Finish(int32 unitId, int32 layer)
{
    TraceLogPrintf(StreamLog().GetIndex(), "%s [unit=%06d, layerIdx=%+04d]\n", "kiv::IMFTreeProcess::Finish",
                   int(unitId), int(layer));
    for (uint32 guard = 0; guard < kNumUnitWorkers; ++guard)
    {
        bool pending = false;
        for (uint32 i = s_treeHead; i != s_treeTail && !pending; i = (i + 1) % kNumUnitWorkers)
            pending = s_unitWorkers[i].m_state != kUnitDone && s_unitWorkers[i].m_unitId == unitId &&
                      s_unitWorkers[i].m_layer == layer;
        if (!pending)
            return;
        Budget unlimited = {0, -1, true};
        Update(unlimited, 1);
    }
}

void IMFTreeProcess::FinishAll()
{
    Budget unlimited = {0, -1, true};
    Update(unlimited, -1);
    KIV_ASSERT_MSG(s_treeTail == s_treeHead, "s_imfTreeUnitWorker_TailPtr == s_imfTreeUnitWorker_HeadPtr");
}

void IMFTreeProcess::Cancel(int32 unitId, int32 layer)
{
    TraceLogPrintf(StreamLog().GetIndex(), "%s [unit=%06d, layerIdx=%+04d]\n", "kiv::IMFTreeProcess::Cancel",
                   int(unitId), int(layer));
    for (uint32 i = s_treeHead; i != s_treeTail; i = (i + 1) % kNumUnitWorkers)
    {
        UnitWorker& w = s_unitWorkers[i];
        if (w.m_state != kUnitDone && w.m_unitId == unitId && w.m_layer == layer)
            w.Cancel();
    }
    AdvanceHead();
}

void IMFTreeProcess::CancelWorkForSourceUnit(StreamUnit* unit, bool isUnitDump)
{
    TraceLogPrintf(StreamLog().GetIndex(), "%s [unit=%06d, isUnitDump=%s]\n",
                   "kiv::IMFTreeProcess::CancelWorkForSourceUnit", int(TreeUnitIdOf(unit)), isUnitDump ? "true" : "false");
    for (uint32 i = s_treeHead; i != s_treeTail; i = (i + 1) % kNumUnitWorkers)
    {
        UnitWorker& w = s_unitWorkers[i];
        if (w.m_state == kUnitDone)
            continue;
        const bool involved = w.m_source == unit || w.m_filter == unit;
        if (involved)
            w.Cancel();
        else if (isUnitDump && (w.m_state >= kUnitCells || involved))
            RunToDone(w); // trees it places may reach the unit's cells
    }
    AdvanceHead();
}

uint32 IMFTreeProcess::GetNumBusyWorkers()
{
    uint32 n = 0;
    for (uint32 i = s_treeHead; i != s_treeTail; i = (i + 1) % kNumUnitWorkers)
        n += s_unitWorkers[i].m_state != kUnitDone ? 1u : 0u;
    return n;
}

void IMFTreeProcess::Reset()
{
    for (UnitWorker& w : s_unitWorkers)
    {
        w.FreeMask();
        w.m_orphans.clear();
        w.m_state = kUnitDone;
    }
    for (CellWorker& c : s_cellPool)
    {
        c.FreeTree();
        c.m_state = kCellDone;
        c.m_owner = nullptr;
    }
    s_treeHead = s_treeTail = 0;
    s_skipFrames = 0;
    s_slowCounter = 0;
}
} // namespace kiv
