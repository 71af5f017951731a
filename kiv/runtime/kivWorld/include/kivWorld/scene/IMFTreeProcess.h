#pragma once
// kiv::IMFTreeProcess: the incremental sorting of a unit layer's placed
// models (IMF references) into the scene cells they overlap, cell by cell,
// across frames. Each unit layer being built has a unit worker in a ring of
// 32 (at most 31 in use); a worker gathers the layer's references into a bit
// mask, classifies them by the cells they overlap into at most 64 batches,
// hands each batch to a cell worker (a pool of 16, else one made on the spot)
// that builds the batch's tree and places it in its cell, and finally hands
// the references that fit no cell (exterior, orphaned, or over 10 cells) to
// the scene one by one. Every step has a cost estimate in microseconds that
// is checked against the frame's budget before it runs. The streaming side
// starts the work and receives the results through the listener. Main thread
// only.

#include "kivSys/Types.h"

namespace kiv
{
class SceneCell;
struct ImfRef;
struct StreamUnit;

class IIMFTreeProcessListener
{
public:
    virtual ~IIMFTreeProcessListener() {}
    // A finished batch: its tree (the batch's references) for `cell`.
    virtual void TreeBuilt(StreamUnit* source, int32 layer, StreamUnit* filter, SceneCell* cell,
                           ImfRef* const* refs, uint32 count) = 0;
    // A reference that goes to the scene as an entity of its own.
    virtual void AddEntity(ImfRef* ref, int32 layer) = 0;
    // A gathered reference once its worker lets go of it (the work finished
    // or was cancelled): what GatherImf made for it goes unless a tree took it.
    virtual void ReleaseImf(ImfRef*) {}

    // What the streaming side knows of its references. Gather: whether the
    // reference of this layer goes into a tree (its runtime instance made or
    // kept). Cells: up to `capacity` cells it overlaps (the answer may exceed
    // `capacity`: too many), whether it touches the exterior, and whether it
    // has a volume at all.
    virtual bool GatherImf(ImfRef* ref, StreamUnit* source, int32 layer, StreamUnit* filter) = 0;
    virtual uint32 QueryCells(ImfRef* ref, StreamUnit* source, StreamUnit* filter, SceneCell** cells,
                              uint32 capacity, bool& exterior, bool& hasVolume) = 0;
    // The unit whose cell group holds `cell`.
    virtual StreamUnit* UnitOfCell(SceneCell* cell) = 0;
};

class IMFTreeProcess
{
public:
    enum : uint32
    {
        kNumUnitWorkers = 32,
        kNumCellWorkers = 16,
        kBitCount = 16384,
        kMaskBytes = kBitCount / 8,
        kMaxBatches = 64,
        kMaxModelCells = 10,
        kSlowFrames = 15,
    };
    // The budget of one update: the start is stamped by the first costed
    // step (0: not started); a limit of -1 is unlimited; keep going is
    // cleared when a step no longer fits and stops all further work.
    struct Budget
    {
        uint64 m_start;
        int32 m_limit;
        bool m_keepGoing;
        // Whether a step of `cost` microseconds may run (stamping the start).
        bool Allows(uint32 cost);
    };

    static void SetListener(IIMFTreeProcessListener* listener);
    // Starts a unit worker over `count` references of `source` in `layer`;
    // `filter` (a refresh) limits the trees to that unit's cells. A full
    // ring first completes its oldest worker.
    static void Start(ImfRef** refs, uint32 count, StreamUnit* source, int32 layer, StreamUnit* filter);
    // Runs unit workers from the oldest until the ring is empty, the budget
    // stops or `workerLimit` workers completed (-1: no count); true when the
    // ring is empty.
    static bool Update(Budget& budget, int32 workerLimit);
    // The per-frame entry with a budget of `limit` microseconds.
    static bool ProcessFrame(int32 limit);
    static void SetSkipFrames(uint32 frames);
    static bool IsIdle();
    static void Finish(int32 unitId, int32 layer);
    static void FinishAll();
    static void Cancel(int32 unitId, int32 layer);
    static void CancelWorkForSourceUnit(StreamUnit* unit, bool isUnitDump);
    // Workers in use (tests and the debug display).
    static uint32 GetNumBusyWorkers();
    // Every worker back to done, everything freed (shut-down).
    static void Reset();
};
} // namespace kiv
