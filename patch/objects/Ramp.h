#pragma once

#include "engine/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PatchEngine
{

struct PatcherTiming;
class EngineInterface;
class EventTarget;

// A line ramp: glides its output to each new target over a ramp time, starting at the
// sample offset of the event that set the target. Renders one value per sample.
class Ramp
{
public:
    struct Segment
    {
        double target;
        double increment; // per sample
        double end;       // absolute sample position at which the target is reached
    };

    // The completion clock most ramps of the patch schedule; nothing acts on it.
    static constexpr ClockId unheardCompletionClock = -62043057;

    explicit Ramp(double initialValue = 0.0, double rampTimeMs = 10.0, double keepRamp = 1.0);

    // Restores the initial fields; reserves room so that ordinary use never allocates.
    void init(double initialValue, double rampTimeMs = 10.0, double keepRamp = 1.0);

    // Sizes the output buffer; samples beyond the old length start at zero.
    void resize(size_t maxBlockLength);

    // Takes a target list: pairs of (target, time in ms), a final odd element being a target
    // that uses the ramp time. `timing` gives the event's sample position and the rate.
    void setSegments(const double* values, size_t count, const PatcherTiming& timing);
    void setTarget(double target, const PatcherTiming& timing) { setSegments(&target, 1, timing); }

    // Renders n samples into the output buffer. Returns true when the last pending segment
    // completed in this block: the owner then schedules its completion clock.
    bool render(size_t n, uint64_t processedSamples);
    // render() for a patcher's block: when the ramp completes, schedules `completionId` on
    // `owner` at the block's end (nothing is scheduled without an engine).
    void renderBlock(size_t n, const PatcherTiming& timing, EngineInterface* engine,
                     EventTarget* owner, ClockId completionId);

    const double* output() const { return out.data(); }
    double currentValue() const { return value; }
    double rampTime() const { return time; }
    bool idle() const { return pending.empty(); }
    const std::vector<Segment>& segments() const { return pending; }

private:
    double value;
    double time;
    double keep;
    std::vector<Segment> pending;
    std::vector<double> out;
};

} // namespace PatchEngine
