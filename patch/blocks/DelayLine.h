#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "patch/blocks/DoublePair.h"

#include <cmath>
#include <cstdint>

namespace PatchEngine
{

// The four samples of a cubic read starting at floor(r), from memory of
// `stride` values per frame wrapped by `mask`; returns floor(r). r must be
// finite and non-negative (a clamped read position).
LUMASIL_ALWAYS_INLINE inline double gatherFour(const double* memory, std::uint64_t stride,
                                               std::uint64_t mask, double r, double y[4])
{
    std::int64_t i = std::int64_t(r);
    if (double(i) > r)
        --i;
    const std::uint64_t base = std::uint64_t(i);
    const std::uint64_t from = base & mask;
    if (from + 3 <= mask)
    {
        // All four in a row, the usual case: one mask instead of four.
        const double* p = memory + from * stride;
        y[0] = p[0];
        y[1] = p[stride];
        y[2] = p[2 * stride];
        y[3] = p[3 * stride];
    }
    else
    {
        y[0] = memory[from * stride];
        y[1] = memory[((base + 1) & mask) * stride];
        y[2] = memory[((base + 2) & mask) * stride];
        y[3] = memory[((base + 3) & mask) * stride];
    }
    return double(i);
}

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
    LUMASIL_ALWAYS_INLINE void write(double v)
    {
        writePos = readPos;
        overwrite(v);
    }

    // Replaces the sample at the write position.
    LUMASIL_ALWAYS_INLINE void overwrite(double v)
    {
        if (std::uint64_t(writePos) < frames)
            samples[std::uint64_t(writePos) * channels] = v;
    }

    // Cubic read t samples back, t clamped to [1, maximum delay] (the lower
    // bound is 0 only right behind the write head).
    LUMASIL_ALWAYS_INLINE double read(double t) const
    {
        t = clampDelay(t, t >= 1.0 ? 1.0 : lowestDelay(), highest);
        const double r = origin() - t;
        double y[4];
        const double i = gather(r, y);
        return cubicInterpolate(r - i, y[0], y[1], y[2], y[3]);
    }

    // Advances the read position, wrapping at the buffer's sample count.
    LUMASIL_ALWAYS_INLINE void step()
    {
        ++readPos;
        if (std::uint64_t(readPos) >= frames)
            readPos = 0;
    }

    // The same as n calls of step(), for a line nothing reads.
    void advance(std::uint64_t n)
    {
        if (n == 0)
            return;
        if (std::uint64_t(readPos) >= frames)
        {
            // The first step wraps whatever the position was.
            readPos = 0;
            --n;
        }
        if (frames != 0)
        {
            const std::uint64_t to = std::uint64_t(readPos) + n;
            readPos = std::int64_t((frames & (frames - 1)) == 0 ? to & (frames - 1) : to % frames);
        }
    }

    // The parts of a read, for reading two lines side by side (readPair).
    // The lower clamp; a delay of at least one sample is clamped alike by both.
    LUMASIL_ALWAYS_INLINE double lowestDelay() const { return readPos + 1 == writePos ? 0.0 : 1.0; }
    LUMASIL_ALWAYS_INLINE double highestDelay() const { return highest; }
    // The position a read of delay t starts from: r = origin() - t.
    LUMASIL_ALWAYS_INLINE double origin() const { return double(std::int64_t(frames) + readPos); }
    // floor(r) for the r of a clamped read, with the four samples from there.
    LUMASIL_ALWAYS_INLINE double gather(double r, double y[4]) const
    {
        return gatherFour(memory, channels, readMask, r, y);
    }
    // origin() one step() later, and the memory itself: for the kernels that
    // read ahead of the line's own order.
    LUMASIL_ALWAYS_INLINE double nextOrigin() const
    {
        const std::uint64_t next = std::uint64_t(readPos) + 1;
        return double(std::int64_t(frames) + std::int64_t(next >= frames ? 0 : next));
    }
    const double* memoryBase() const { return memory; }
    double* writableMemory() const { return samples; }
    std::uint64_t memoryFrames() const { return frames; }
    std::uint64_t memoryStride() const { return channels; }
    std::uint64_t memoryMask() const { return readMask; }

    // Whether a read that started at floor position `first` may have seen the
    // sample at the write position, so that rereading it after an overwrite
    // could give something else.
    LUMASIL_ALWAYS_INLINE bool mayOverlapWrite(double first) const
    {
        const std::uint64_t gap = std::uint64_t(writePos) - std::uint64_t(std::int64_t(first));
        return (gap & readMask) <= 3;
    }

    // 0.1666667 is the seven-digit constant the sound was tuned with, not 1/6.
    template <typename V>
    LUMASIL_ALWAYS_INLINE static V cubicInterpolate(V f, V y0, V y1, V y2, V y3)
    {
        const V w0 = -0.1666667 * f * (1.0 - f) * (2.0 - f);
        const V w1 = 0.5 * (f + 1.0) * (1.0 - f) * (2.0 - f);
        const V w2 = 0.5 * f * (f + 1.0) * (2.0 - f);
        const V w3 = -0.1666667 * f * (f + 1.0) * (1.0 - f);
        return w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3;
    }

    // Set by reset(); beginBlock() caches what the reads use.
    std::uint64_t maxDelay = 0;
    std::uint32_t wrapMask = 0;
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;

private:
    Float64BufferRef view;
    // Cached by beginBlock(). A line without usable memory reads from a single
    // silent sample (mask 0) and writes nowhere (frames 0).
    double* samples = nullptr;
    const double* memory = &silence;
    std::uint64_t frames = 0;
    std::uint64_t channels = 0;
    std::uint64_t readMask = 0;
    double highest = 0.0; // maxDelay as a double

    static const double silence;
};

// The cubic read of two lines at once, lane 0 from `a` and lane 1 from `b`;
// each lane gives exactly what the line's own read() would. `first`, when
// given, receives the floor positions the reads started from. Line is
// DelayLine or a stand-in with the same read interface (LockstepLine).
template <typename Pair = DoublePair, typename Line = DelayLine>
LUMASIL_ALWAYS_INLINE inline Pair readPair(const Line& a, const Line& b, Pair t,
                                           Pair* first = nullptr)
{
    const Pair highest(a.highestDelay(), b.highestDelay());
    // At one sample or more only the upper bound can apply.
    t = bothAtLeast(t, 1.0) ? atMost(t, highest)
                            : clampDelay(t, Pair(a.lowestDelay(), b.lowestDelay()), highest);
    const Pair r = Pair(a.origin(), b.origin()) - t;
    double ya[4], yb[4];
    const Pair i(a.gather(r.lane0(), ya), b.gather(r.lane1(), yb));
    if (first != nullptr)
        *first = i;
    return DelayLine::cubicInterpolate(r - i, Pair(ya[0], yb[0]), Pair(ya[1], yb[1]),
                                       Pair(ya[2], yb[2]), Pair(ya[3], yb[3]));
}

} // namespace PatchEngine
