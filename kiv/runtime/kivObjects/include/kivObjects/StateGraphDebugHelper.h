#pragma once
// State-graph debug helpers: a state graph drawn into a viewport of the
// debug display (states as labelled boxes at their layout positions,
// transitions as lines between them, cut at the boxes and at the viewport),
// with a selection that scrolls the view to centre it. The base draws; an
// adapter reads one kind of graph data (the uber objects' state graphs here).
// Positions are scaled by the option "Debug Draw/State graph debug zoom
// (KIV)". Development build, main thread, during debug drawing.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class IStateGraphDebugHelper
{
public:
    virtual ~IStateGraphDebugHelper() {}
    virtual int32 GetNumStates() const = 0;
    virtual void GetStatePosition(Vector3& out, int32 state) const = 0;
    virtual const char* GetStateName(int32 state) const = 0;
    virtual int32 GetNumStateTransitions(int32 state) const = 0;
    virtual const void* GetStateTransition(int32 state, int32 index) const = 0;
    virtual int32 GetNumTransitions() const = 0;
    virtual const void* GetTransition(int32 index) const = 0;
    virtual void GetTransitionPosition(Vector3& out, const void* transition) const = 0;
    virtual uint32 GetTransitionValue(const void* transition) const = 0;
    virtual int32 GetTransitionFromState(const void* transition) const = 0;
    virtual int32 GetTransitionToState(const void* transition) const = 0;
    virtual void SelectState(int32 state) = 0;
    virtual void SelectTransition(const void* transition) = 0;
    virtual void SetViewport(const Vector3& origin, const Vector3& size) = 0;
    virtual void Draw() = 0;
};

class KivBaseStateGraphDebugHelper : public IStateGraphDebugHelper
{
public:
    KivBaseStateGraphDebugHelper();
    void SelectState(int32 state) override;
    void SelectTransition(const void* transition) override;
    void SetViewport(const Vector3& origin, const Vector3& size) override;
    void Draw() override;

    const Vector3& GetScrollOffset() const { return m_scroll; }
    int32 GetSelectedState() const { return m_selectedState; }
    const void* GetSelectedTransition() const { return m_selectedTransition; }
    // The point where the segment from `p` to `q` leaves the box around
    // `centre` with half size `half` (the farthest edge crossing), or `p`.
    static Vector3 ClipSegment(const Vector3& centre, const Vector3& half, const Vector3& p, const Vector3& q);
    bool IsStateVisible(int32 state) const;

protected:
    Vector3 BoxSize(int32 state) const;
    void DrawState(int32 state);
    void DrawTransition(int32 from, int32 to);
    // The point where the segment from `p` to `q` crosses the viewport border.
    Vector3 ClipToViewport(const Vector3& p, const Vector3& q) const;

    Vector3 m_scroll;
    Vector3 m_origin;
    Vector3 m_size;
    int32 m_selectedState;
    const void* m_selectedTransition;
};

// The adapter for the state graphs of uber objects (not owned).
class UberObjectStateGraphDebugHelper : public KivBaseStateGraphDebugHelper
{
public:
    explicit UberObjectStateGraphDebugHelper(const void* graph) : m_graph(static_cast<const uint8*>(graph)) {}
    // A helper bound to the graph (KIV_DELETE it), or null.
    static UberObjectStateGraphDebugHelper* Create(const void* graph);

    int32 GetNumStates() const override;
    void GetStatePosition(Vector3& out, int32 state) const override;
    const char* GetStateName(int32 state) const override;
    int32 GetNumStateTransitions(int32 state) const override;
    const void* GetStateTransition(int32 state, int32 index) const override;
    int32 GetNumTransitions() const override;
    const void* GetTransition(int32 index) const override;
    void GetTransitionPosition(Vector3& out, const void* transition) const override;
    uint32 GetTransitionValue(const void* transition) const override;
    int32 GetTransitionFromState(const void* transition) const override;
    int32 GetTransitionToState(const void* transition) const override;

private:
    const uint8* StateRecord(int32 state) const;
    const uint8* m_graph;
};
} // namespace kiv
