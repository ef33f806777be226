#pragma once

#include "patch/objects/NumberBox.h"
#include "patch/objects/Ramp.h"
#include "patch/objects/StereoBiquad.h"
#include "patch/subpatchers/SubpatcherBase.h"

namespace PatchEngine
{

// A stereo second-order filter whose cutoff glides to each new value over 10 ms: a number
// box feeds a ramp, the ramp drives the coefficient calculator, and one biquad section per
// channel filters the audio. The cut filters and the switched input high-pass are this
// class with different responses, cutoffs and names.
class CutFilterSubpatcher : public SubpatcherBase
{
public:
    void initialize() override;
    const char* resolveTag(MessageTag tag) const override;

    const CoefficientCalculator& getCalculator() const { return filter.getCalculator(); }
    // The audio end, for an owner that runs it in series with others (StereoBiquad::setCascaded).
    StereoBiquad& stereoFilter() { return filter; }
    const Ramp& getCutoffRamp() const { return cutoffRamp; }
    const NumberBox& getCutoffBox() const { return cutoffBox; }

protected:
    static constexpr ClockId completionId = Ramp::unheardCompletionClock;

    CutFilterSubpatcher(FilterResponse response, double initialCutoff, const char* cutoffBoxName);

    // The chain from the cutoff number box: box, ramp.
    void cutoffBoxSet(double hz) { cutoffRampSet(cutoffBox.set(hz)); }
    void cutoffRampSet(double hz) { cutoffRamp.setTarget(hz, timing); }

    void resizeObjectSignals(size_t maxBlockLength) override;
    void setupObjects(bool force) override;
    void renderBlock(const double* const* inputs, double* const* outputs, size_t n) override;
    void handleNumMessage(MessageTag tag, ObjectId objectId, double payload) override;

private:
    const double initialCutoff;
    const char* const cutoffBoxName;
    const ObjectId cutoffBoxId;

    NumberBox cutoffBox;
    Ramp cutoffRamp;
    StereoBiquad filter;
};

} // namespace PatchEngine
