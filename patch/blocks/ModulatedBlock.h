#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "patch/blocks/DelayLine.h"
#include "patch/blocks/DelayLineSet.h"

#include <array>
#include <cstddef>

namespace PatchEngine
{

// What the two processing blocks share: delay lines on consecutive data references from First,
// the modulation taps that read the cosine table, the sample rate and the LFO.
//
// Use: bindDataRef() for every data reference of the patcher (after CosineTable::setUp on
// "DefaultSinus"), prepare() on every sample-rate or block-size change, control setters between
// blocks, process() per block.
template <DataRefIndex First, std::size_t NumLines, std::size_t NumTaps>
class ModulatedBlock
{
public:
    using Lines = DelayLineSet<First, NumLines, NumTaps>;
    static constexpr DataRefIndex firstDataRefIndex = First;
    static constexpr std::size_t numDelayLines = NumLines;
    static constexpr std::size_t numTaps = NumTaps;

    ModulatedBlock(const ModulatedBlock&) = delete;
    ModulatedBlock& operator=(const ModulatedBlock&) = delete;

    // Binds the delay line or the taps that read `ref` (an index of the patcher's data-reference
    // list); returns false when this block does not use that index. A delay line's reference
    // gets memory for one second at `rate`; the caller then announces it (sendDataRefUpdated).
    bool bindDataRef(DataRefIndex index, DataRef& ref, double rate)
    {
        return lines.bindDataRef(index, ref, rate);
    }
    // Re-reads the views bound to `index`; false when none is.
    bool processDataViewUpdate(DataRefIndex index) { return lines.processDataViewUpdate(index); }

    // The delay line of data reference firstDataRefIndex + i.
    DelayLine& delayLine(std::size_t i) { return lines.line(i); }
    double getSampleRate() const { return sampleRate; }

protected:
    // `lineTable` holds the block's lines in the order of their data references; the taps read
    // the LFO at `tapOffsets`, in cycles.
    ModulatedBlock(const std::array<DelayLine*, NumLines>& lineTable,
                   const double (&tapOffsets)[NumTaps])
        : lines(lineTable, tapOffsets)
    {
    }
    ~ModulatedBlock() = default;

    // Resizes and clears every line for `rate` and sets the LFO's step per sample; the caller
    // then announces the references.
    void prepareLines(double rate)
    {
        sampleRate = rate;
        lines.prepare(rate);
        phaseIncrement = rate == 0 ? 0.0 : 1.0 / rate;
    }

    Lines lines;
    double sampleRate = 44100;
    double phase = 0;
    double phaseIncrement = 0;
};

} // namespace PatchEngine
