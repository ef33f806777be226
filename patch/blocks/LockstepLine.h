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

    // Whether `lines` can step together for a block, and where they start.
    // Every line must have writable memory of one stride, the same
    // power-of-two size and read position, and no read of the block may see
    // the lower clamp of 0 (a line right behind its write head).
    template <typename Lines>
    bool start(const Lines& lines)
    {
        const DelayLine& first = *lines[0];
        const std::uint64_t size = first.memoryFrames();
        // Small buffers wrap within a sample's reach: the positions would no
        // longer tell. Positions must also fit 31 bits (the kernels' indices).
        if (size < 16 || size > (std::uint64_t(1) << 30) || (size & (size - 1)) != 0)
            return false;
        const std::int64_t at = first.readPos;
        for (const DelayLine* line : lines)
        {
            if (line->memoryFrames() != size || line->memoryStride() != 1 ||
                line->highestDelay() != first.highestDelay() || line->memoryMask() != size - 1 ||
                line->writableMemory() != line->memoryBase() || line->readPos != at ||
                line->readPos + 1 == line->writePos)
                return false;
        }
        if (at < 0 || std::uint64_t(at) >= size)
            return false;
        pos = std::uint64_t(at);
        mask = size - 1;
        frames = double(std::int64_t(size));
        highest = first.highestDelay();
        return true;
    }

    LUMASIL_ALWAYS_INLINE void step() { pos = (pos + 1) & mask; }

    // Hands the block's end back to a line written in every one of the
    // block's n samples: where a line that stepped itself would stand.
    template <typename Lines>
    void finish(const Lines& lines, std::size_t n) const
    {
        if (n == 0)
            return;
        for (DelayLine* line : lines)
        {
            line->readPos = std::int64_t(pos);
            line->writePos = std::int64_t((pos - 1) & mask);
        }
    }
};

class LockstepLine
{
public:
    LockstepLine() = default;
    LockstepLine(const DelayLine& line, const LockstepPosition& at)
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

    LUMASIL_ALWAYS_INLINE double read(double t) const
    {
        t = clampDelay(t, 1.0, highest);
        const double r = origin() - t;
        double y[4];
        const double i = gather(r, y);
        return DelayLine::cubicInterpolate(r - i, y[0], y[1], y[2], y[3]);
    }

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
    const double* memoryBase() const { return memory; }
    static constexpr std::uint64_t memoryStride() { return 1; }
    std::uint64_t memoryMask() const { return mask; }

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
std::array<LockstepLine, N> lockstepLinesOf(const std::array<DelayLine*, N>& group,
                                            const LockstepPosition& at, std::index_sequence<I...>)
{
    return {{LockstepLine(*group[I], at)...}};
}
template <std::size_t N>
std::array<LockstepLine, N> lockstepLinesOf(const std::array<DelayLine*, N>& group,
                                            const LockstepPosition& at)
{
    return lockstepLinesOf(group, at, std::make_index_sequence<N>());
}

} // namespace PatchEngine
