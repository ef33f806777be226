/*
 * Glides an output value through a queue of segments, each holding a target, a per-sample step and
 * the absolute sample where it ends. setSegments cuts the segment running at the event's sample
 * and replaces everything after it with the new targets. render walks the queue sample by sample
 * and snaps to each target as its segment ends. renderBlock adds a completion clock when the queue
 * empties. resize must have made the output buffer at least n long before any render.
 */
#include "patch/objects/Ramp.h"

#include "engine/PatcherInterface.h"
#include "patch/objects/PatcherTiming.h"

namespace PatchEngine
{

Ramp::Ramp(double initialValue, double rampTimeMs, double keepRamp)
{
    init(initialValue, rampTimeMs, keepRamp);
}

void Ramp::init(double initialValue, double rampTimeMs, double keepRamp)
{
    value = initialValue;
    time = rampTimeMs;
    keep = keepRamp;
    pending.clear();
    pending.reserve(16);
}

void Ramp::resize(size_t maxBlockLength)
{
    if (maxBlockLength > out.size())
        out.resize(maxBlockLength, 0.0);
}

void Ramp::setSegments(const double* values, size_t count, const PatcherTiming& timing)
{
    if (count == 0)
        return;

    // A lone target with no ramp time jumps at once and drops any glide in progress. The next
    // render then holds the new value from its first sample, not from the event's offset.
    if (count == 1 && time == 0.0)
    {
        pending.clear();
        value = values[0];
        return;
    }

    const double now = static_cast<double>(timing.eventSample());

    // Cut the segment running at `now` to the value it reaches there; whatever follows it
    // is replaced by the new targets.
    double startValue = value;
    // This default means an idle ramp set at offset 0 of the block gets no hold segment.
    double rampEnd = static_cast<double>(timing.processedSamples);
    for (size_t i = 0; i < pending.size(); ++i)
    {
        Segment& s = pending[i];
        if (s.end > now)
        {
            // Example: target 10, step 0.5, end 100 and now 96 give target 8 and end 96, which is
            // the value reached at that sample.
            s.target = s.target - (s.end - now) * s.increment;
            s.end = now;
            pending.resize(i + 1);
            break;
        }
    }
    if (!pending.empty())
    {
        startValue = pending.back().target;
        rampEnd = pending.back().end;
    }

    // An idle ramp holds its value until the event's own sample.
    if (now > rampEnd)
        pending.push_back({startValue, 0.0, now});

    const double rate = timing.sampleRate;
    double previousEnd = now;
    for (size_t j = 0; j < count; j += 2)
    {
        const double target = values[j];
        double duration;
        if (j + 1 < count)
        {
            // Converts milliseconds to samples; 10 ms at 44100 Hz is 441 samples.
            duration = rate * values[j + 1] * 0.001;
            // With keep set, a pair's time becomes the ramp time for later lone targets.
            if (keep != 0.0)
                time = values[j + 1];
        }
        else
        {
            duration = time * rate * 0.001;
        }
        // A time of zero or less becomes one sample, so the step below never divides by zero.
        if (duration <= 0.0)
            duration = 1.0;
        previousEnd += duration;
        // Each step is measured from the previous target, or from the cut value, so the segments
        // chain without jumps.
        pending.push_back({target, (target - startValue) / duration, previousEnd});
        startValue = target;
    }
}

bool Ramp::render(size_t n, uint64_t processedSamples)
{
    bool completed = false;
    double v = value;
    size_t i = 0;
    double* dst = out.data();
    const double processed = static_cast<double>(processedSamples);
    while (!pending.empty() && i < n)
    {
        const Segment s = pending.front();
        // Positions are absolute, so a fractional end still gets a whole sample; remaining 2.5
        // writes 3 samples.
        double remaining = s.end - processed - static_cast<double>(i);
        while (remaining > 0.0 && i < n)
        {
            dst[i] = v;
            v += s.increment;
            ++i;
            remaining -= 1.0;
        }
        // Written as "not positive" so that a segment with a NaN end completes at once
        // instead of stalling the block forever.
        if (!(remaining > 0.0))
        {
            pending.erase(pending.begin());
            // Snapping to the exact target discards the rounding that builds up from adding the
            // step many times.
            v = s.target;
            if (pending.empty())
            {
                completed = true;
                // With keep at zero, the ramp time resets after completion, so the next lone
                // target jumps.
                if (keep == 0.0)
                    time = 0.0;
            }
        }
    }
    // Samples after the last segment hold its final value.
    for (; i < n; ++i)
        dst[i] = v;
    value = v;
    return completed;
}

void Ramp::renderBlock(size_t n, const PatcherTiming& timing, EngineInterface* engine,
                       EventTarget* owner, ClockId completionId)
{
    if (!render(n, timing.processedSamples) || engine == nullptr)
        return;
    // The event is stamped at the block's end in ms; 64 samples at 48 kHz adds about 1.333 ms.
    engine->scheduleClockEventWithValue(
        owner, completionId,
        timing.patcherTime + static_cast<double>(n) * 1000.0 / timing.sampleRate, 0.0);
}

} // namespace PatchEngine
