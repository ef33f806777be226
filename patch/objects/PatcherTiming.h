#pragma once

#include <cstdint>

namespace PatchEngine
{

// The clock every patcher keeps: the time of the event or block being handled, where that
// time falls inside the next audio block, and how far the patcher has rendered.
struct PatcherTiming
{
    double patcherTime = 0.0;
    int64_t sampleOffset = 0;
    uint64_t blockLength = 0;
    uint64_t maxBlockLength = 0;
    double sampleRate = 44100.0;
    double invSampleRate = 1.0 / 44100.0;
    uint64_t processedSamples = 0;

    // Takes `time` (ms) as the patcher time and places it inside the block that starts at
    // `engineTime`: rounded to the nearest sample, halves away from zero, then clamped to
    // the block.
    void update(double time, double engineTime);

    // Adopts a new rate and maximum block size; returns true when either changed, which
    // forces the objects to set themselves up again.
    bool adopt(double newSampleRate, uint64_t maxBlockSize);

    // Absolute sample position at which the current event takes effect.
    uint64_t eventSample() const { return processedSamples + static_cast<uint64_t>(sampleOffset); }
};

} // namespace PatchEngine
