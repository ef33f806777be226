#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "patch/blocks/CosineTable.h"
#include "patch/blocks/DelayLine.h"
#include "patch/blocks/ModulationTap.h"

#include <array>
#include <cstddef>
#include <utility>

namespace PatchEngine
{

// The delay lines of a gen block, on consecutive data references from First,
// and the modulation taps that read the shared cosine table. The lines stay
// named members of the block; this keeps the table of them in reference order
// and does what every line or every tap needs at once. Stepping is left to the
// block, which advances each line right after its last use in the sample.
template <DataRefIndex First, std::size_t NumLines, std::size_t NumTaps>
class DelayLineSet
{
public:
    static constexpr DataRefIndex firstDataRefIndex = First;
    static constexpr std::size_t numLines = NumLines;
    static constexpr std::size_t numTaps = NumTaps;

    // The line position of data reference `index`, or -1 when none uses it.
    static constexpr DataRefIndex slotOf(DataRefIndex index)
    {
        const DataRefIndex i = index - First;
        return (i < 0 || i >= DataRefIndex(NumLines)) ? -1 : i;
    }

    // The taps read the LFO at `phaseOffsets`, in cycles.
    DelayLineSet(const std::array<DelayLine*, NumLines>& lineTable,
                 const double (&phaseOffsets)[NumTaps])
        : DelayLineSet(lineTable, phaseOffsets, std::make_index_sequence<NumTaps>())
    {
    }

    // Binds the line or the taps that read `ref`; false when this set does not
    // use that index. A line's reference gets memory for one second at `rate`.
    bool bindDataRef(DataRefIndex index, DataRef& ref, double rate)
    {
        if (index == CosineTable::dataRefIndex)
        {
            for (auto& tap : taps)
                tap.bind(ref);
            return true;
        }
        const DataRefIndex i = slotOf(index);
        if (i < 0)
            return false;
        lines[i]->bind(ref, rate);
        return true;
    }

    // Re-reads the views bound to `index`; false when none is.
    bool processDataViewUpdate(DataRefIndex index)
    {
        if (index == CosineTable::dataRefIndex)
        {
            for (auto& tap : taps)
                tap.reInit();
            return true;
        }
        const DataRefIndex i = slotOf(index);
        if (i < 0)
            return false;
        lines[i]->reInit();
        return true;
    }

    // Resizes and clears every line for `rate` and re-reads the table.
    void prepare(double rate)
    {
        for (auto* line : lines)
            line->reset(rate);
        for (auto& tap : taps)
            tap.reInit();
    }

    void beginBlock()
    {
        for (auto* line : lines)
            line->beginBlock();
        for (auto& tap : taps)
            tap.beginBlock();
    }

    DelayLine& line(std::size_t i) { return *lines[i]; }
    const ModulationTap& tap(std::size_t i) const { return taps[i]; }
    const std::array<ModulationTap, NumTaps>& allTaps() const { return taps; }

private:
    template <std::size_t... I>
    DelayLineSet(const std::array<DelayLine*, NumLines>& lineTable,
                 const double (&phaseOffsets)[NumTaps], std::index_sequence<I...>)
        : lines(lineTable), taps{{ModulationTap(phaseOffsets[I])...}}
    {
    }

    std::array<DelayLine*, NumLines> lines;
    std::array<ModulationTap, NumTaps> taps;
};

// Wraps the LFO phase into [0, 1] the way both gen blocks do before reading
// their taps: one correction each way, which suffices for steps below a cycle.
LUMASIL_ALWAYS_INLINE inline double wrapLfoPhase(double e)
{
    if (e < 0)
        e = e + 1;
    if (e > 1)
        e = e - 1;
    return e;
}

} // namespace PatchEngine
