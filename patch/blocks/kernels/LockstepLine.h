#pragma once

// Lines that step together. Every line of a block is stepped once per sample,
// so lines that start a block at the same read position over buffers of the
// same power-of-two size stay at the same position throughout it: one shared
// counter can stand in for each line's own read and write positions, and a
// write is a single store. A LockstepLine answers every question a DelayLine
// answers for the block's loops, with the same numbers, as long as the group
// passes LockstepPosition::start(); the block hands the position back to its
// lines with finish().

#include "patch/blocks/DelayLine.h"
#include "patch/blocks/kernels/CubicRead.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace PatchEngine
{

struct LockstepPosition
{
    std::uint64_t pos = 0;
    std::uint64_t mask = 0; // the buffer's sample count minus one
    double frames = 0;
    double highest = 0; // every line's longest delay

    // Whether the `count` lines can step together for a block, and where they
    // start. Every line must have writable memory of one stride, the same
    // power-of-two size and read position, and no read of the block may see
    // the lower clamp of 0 (a line right behind its write head).
    bool start(DelayLine* const* lines, std::size_t count);

    LUMASIL_ALWAYS_INLINE void step() { pos = (pos + 1) & mask; }

    // Asks for the memory the block's n samples will write in every line, so that it is on
    // its way while the block runs: with other instances run in between, it is rarely still in
    // the nearer caches, and the processor's own prefetcher follows fewer streams than there
    // are lines.
    void prefetchWrites(DelayLine* const* lines, std::size_t count, std::size_t n) const;

    // Hands the block's end back to lines written in every one of the block's
    // n samples: where a line that stepped itself would stand.
    void finish(DelayLine* const* lines, std::size_t count, std::size_t n) const;
};

class LockstepLine
{
public:
    LockstepLine() = default;
    LUMASIL_ALWAYS_INLINE LockstepLine(const DelayLine& line, const LockstepPosition& at)
        : memory(line.writableMemory()), mask(at.mask), highest(line.highestDelay()), position(&at)
    {
    }
    LockstepLine(const LockstepLine&) = delete;
    LockstepLine& operator=(const LockstepLine&) = delete;

    LUMASIL_ALWAYS_INLINE void write(double v) const { memory[position->pos] = v; }
    // The sample written this sample, replaced.
    LUMASIL_ALWAYS_INLINE void overwrite(double v) const { memory[position->pos] = v; }
    // A write at a position the caller took from the group's.
    LUMASIL_ALWAYS_INLINE void writeAt(std::uint64_t at, double v) const { memory[at] = v; }
    // The group steps at once (LockstepPosition::step).
    LUMASIL_ALWAYS_INLINE void step() const {}

    LUMASIL_ALWAYS_INLINE double read(double t) const { return readLine(*this, t); }

    // The parts of a read, as DelayLine's.
    LUMASIL_ALWAYS_INLINE double lowestDelay() const { return 1.0; }
    LUMASIL_ALWAYS_INLINE double highestDelay() const { return highest; }
    LUMASIL_ALWAYS_INLINE double origin() const
    {
        return position->frames + double(std::int64_t(position->pos));
    }
    LUMASIL_ALWAYS_INLINE double nextOrigin() const
    {
        return position->frames + double(std::int64_t((position->pos + 1) & mask));
    }
    LUMASIL_ALWAYS_INLINE double gather(double r, double y[4]) const
    {
        return gatherFour(memory, 1, mask, r, y);
    }
    LUMASIL_ALWAYS_INLINE const double* memoryBase() const { return memory; }
    LUMASIL_ALWAYS_INLINE static constexpr std::uint64_t memoryStride() { return 1; }
    LUMASIL_ALWAYS_INLINE std::uint64_t memoryMask() const { return mask; }

    // The write of this sample is at the shared position.
    LUMASIL_ALWAYS_INLINE bool mayOverlapWrite(double first) const
    {
        const std::uint64_t gap = position->pos - std::uint64_t(std::int64_t(first));
        return (gap & mask) <= 3;
    }

private:
    double* memory = nullptr;
    std::uint64_t mask = 0;
    double highest = 0;
    const LockstepPosition* position = nullptr;
};

// The stand-ins of a group's lines, in the group's order.
template <std::size_t N, std::size_t... I>
LUMASIL_ALWAYS_INLINE inline std::array<LockstepLine, N>
lockstepLinesOf(const std::array<DelayLine*, N>& group, const LockstepPosition& at,
                std::index_sequence<I...>)
{
    return {{LockstepLine(*group[I], at)...}};
}
template <std::size_t N>
LUMASIL_ALWAYS_INLINE inline std::array<LockstepLine, N>
lockstepLinesOf(const std::array<DelayLine*, N>& group, const LockstepPosition& at)
{
    return lockstepLinesOf(group, at, std::make_index_sequence<N>());
}

} // namespace PatchEngine
