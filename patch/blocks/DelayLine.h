#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"

#include <cmath>
#include <cstdint>

namespace PatchEngine
{

// A one-channel delay line over the memory of a data reference, read with a
// four-point cubic interpolation. The buffer size is a power of two so that
// index wrapping is a mask; the maximum delay is one second.
//
// The memory is reached through a buffer view. beginBlock() re-reads the view
// and caches its pointer and size for the block, so the per-sample operations
// touch only plain fields and never a pointer to memory released since.
class DelayLine
{
public:
    DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Creates the line's one-channel view of `ref` and gives the reference
    // memory for one second at `sampleRate`. The caller announces the
    // reference to the engine afterwards (sendDataRefUpdated).
    void bind(DataRef& ref, double sampleRate);
    bool isBound() const { return view.get() != nullptr; }
    // Re-reads the reference after its memory changed.
    void reInit();

    // Sizes the buffer for one second at `sampleRate` (rounded up to a power of
    // two), clears it and derives the maximum delay and wrap mask. Positions
    // that no longer fit are reset. The caller announces the resize.
    void reset(double sampleRate);

    // One second at `sampleRate`, at least 2 samples.
    static std::uint64_t maxDelayFor(double sampleRate);
    // The power of two at or above maxDelayFor(sampleRate).
    static std::uint64_t bufferSizeFor(double sampleRate);

    // Caches the view's memory for the coming block.
    void beginBlock();

    // The write position takes the read position and that sample becomes v.
    void write(double v)
    {
        writePos = readPos;
        overwrite(v);
    }

    // Replaces the sample at the write position.
    void overwrite(double v)
    {
        if (samples != nullptr && std::uint64_t(writePos) < frames)
            samples[std::uint64_t(writePos) * channels] = v;
    }

    // Cubic read t samples back, t clamped to [1, maximum delay] (the lower
    // bound is 0 only right behind the write head).
    double read(double t) const
    {
        const double lowest = (readPos + 1 == writePos) ? 0.0 : 1.0;
        const double highest = double(maxDelay);
        if (t > highest)
            t = highest;
        else if (!(t >= lowest)) // also catches NaN
            t = lowest;
        if (samples == nullptr)
            return 0.0;
        const double r = double(std::int64_t(frames) + readPos) - t;
        // floor(r), inline: r is finite and within range after the clamp.
        std::int64_t i = std::int64_t(r);
        if (double(i) > r)
            --i;
        const double f = r - double(i);
        const std::uint64_t base = std::uint64_t(i);
        const double y0 = samples[(base & wrapMask) * channels];
        const double y1 = samples[((base + 1) & wrapMask) * channels];
        const double y2 = samples[((base + 2) & wrapMask) * channels];
        const double y3 = samples[((base + 3) & wrapMask) * channels];
        // 0.1666667 is the seven-digit constant the sound was tuned with, not 1/6.
        const double w0 = -0.1666667 * f * (1.0 - f) * (2.0 - f);
        const double w1 = 0.5 * (f + 1.0) * (1.0 - f) * (2.0 - f);
        const double w2 = 0.5 * f * (f + 1.0) * (2.0 - f);
        const double w3 = -0.1666667 * f * (f + 1.0) * (1.0 - f);
        return w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3;
    }

    // Advances the read position, wrapping at the buffer's sample count.
    void step()
    {
        ++readPos;
        if (std::uint64_t(readPos) >= frames)
            readPos = 0;
    }

    std::uint64_t maxDelay = 0;
    std::uint32_t wrapMask = 0;
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;

private:
    Float64BufferRef view;
    double* samples = nullptr;
    std::uint64_t frames = 0;
    std::uint64_t channels = 0;
};

} // namespace PatchEngine
