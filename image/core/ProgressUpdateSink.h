#pragma once
// Progress reporting. Long work reports the fraction of its own job done,
// 0..1, into a sink; a phase of larger work is handed a ProgressRange that
// maps its 0..1 onto a sub-range of the parent sink, so phases nest without
// knowing about each other.

namespace didora {

class ProgressUpdateSink {
public:
    /// The part of the receiver's work done, 0 to 1. Called on the reporting
    /// thread; the sink decides how it handles several threads.
    virtual void SetProgress(double fraction) = 0;
    virtual ~ProgressUpdateSink() = default;
};

/// Forwards f as from + (to - from) * f to its parent, on the caller's thread,
/// with no clamping; from > to maps backwards. The parent is borrowed (never
/// deleted) and must outlive the range. A range without a parent drops values.
class ProgressRange : public ProgressUpdateSink {
public:
    /// No parent, from 0, to 1.
    ProgressRange() = default;
    ProgressRange(ProgressUpdateSink* parentSink, double fromValue, double toValue)
        : parent(parentSink), from(fromValue), to(toValue) {}

    /// Re-aims the range (the render driver reuses one range per stage).
    void Set(ProgressUpdateSink* parentSink, double fromValue, double toValue)
    {
        parent = parentSink;
        from = fromValue;
        to = toValue;
    }
    void SetParent(ProgressUpdateSink* parentSink) { parent = parentSink; }
    void SetFrom(double fromValue) { from = fromValue; }
    void SetTo(double toValue) { to = toValue; }

    void SetProgress(double fraction) override
    {
        if (parent)
            parent->SetProgress(from + (to - from) * fraction);
    }

    ProgressUpdateSink* parent = nullptr;
    double from = 0.0;
    double to = 1.0;
};

namespace ResolutionIndependence {

/// A sink for operations that need one when nobody listens.
class DummyProgressUpdateSink : public ProgressUpdateSink {
public:
    void SetProgress(double) override {}
};

} // namespace ResolutionIndependence

} // namespace didora
