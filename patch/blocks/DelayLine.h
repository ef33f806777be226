#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "patch/blocks/kernels/CubicRead.h"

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
    LUMASIL_ALWAYS_INLINE double read(double t) const { return readLine(*this, t); }

    // Advances the read position, wrapping at the buffer's sample count.
    LUMASIL_ALWAYS_INLINE void step()
    {
        ++readPos;
        if (std::uint64_t(readPos) >= frames)
            readPos = 0;
    }

    // The parts of a read, for the reads of kernels/CubicRead.h.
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
    LUMASIL_ALWAYS_INLINE const double* memoryBase() const { return memory; }
    LUMASIL_ALWAYS_INLINE double* writableMemory() const { return samples; }
    LUMASIL_ALWAYS_INLINE std::uint64_t memoryFrames() const { return frames; }
    LUMASIL_ALWAYS_INLINE std::uint64_t memoryStride() const { return channels; }
    LUMASIL_ALWAYS_INLINE std::uint64_t memoryMask() const { return readMask; }

    // Whether a read that started at floor position `first` may have seen the
    // sample at the write position, so that rereading it after an overwrite
    // could give something else.
    LUMASIL_ALWAYS_INLINE bool mayOverlapWrite(double first) const
    {
        const std::uint64_t gap = std::uint64_t(writePos) - std::uint64_t(std::int64_t(first));
        return (gap & readMask) <= 3;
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

} // namespace PatchEngine
