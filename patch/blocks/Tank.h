#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "engine/maths/Maths.h"
#include "patch/blocks/DelayLine.h"
#include "patch/blocks/DelayLineSet.h"
#include "patch/blocks/HeldResult.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace PatchEngine
{

// The reverb tank: two cross-coupled halves, each a chain of modulated
// allpass diffusers and plain delays. The end of each half is split by a
// crossover, its high band scaled by the feedback and its low band by the bass
// multiplier, soft-saturated, damped and fed into the other half. Besides the
// two wet signals it outputs an estimate of the decay time in seconds.
//
// Use: bindDataRef() for every data reference of the patcher (after
// CosineTable::setUp on "DefaultSinus"), prepare() on every sample-rate or
// block-size change, control setters between blocks, process() per block.
class Tank
{
public:
    // The lines of half 1, then those of half 2 (each in HalfLines' order), use
    // data references 0..25; the eight modulation taps read
    // CosineTable::dataRefIndex.
    using Lines = DelayLineSet<0, 26, 8>;
    static constexpr DataRefIndex firstDataRefIndex = Lines::firstDataRefIndex;
    static constexpr std::size_t numDelayLines = Lines::numLines;
    static constexpr std::size_t numTaps = Lines::numTaps;

    // "gen_01_DL1_bufferobj" ... for 0..25, null for any other index.
    static const char* dataRefName(DataRefIndex index);

    Tank();
    Tank(const Tank&) = delete;
    Tank& operator=(const Tank&) = delete;

    // Control inputs and every state back to their values before the first
    // parameter update; the delay memory is left to prepare().
    void initialize();

    // Binds the delay line or the taps that read `ref` (an index of the
    // patcher's data-reference list); returns false when this block does not
    // use that index. A delay line's reference gets memory for one second at
    // `sampleRate`; the caller then announces it (sendDataRefUpdated).
    bool bindDataRef(DataRefIndex index, DataRef& ref, double sampleRate)
    {
        return lines.bindDataRef(index, ref, sampleRate);
    }
    // Re-reads the views bound to `index`; false when none is.
    bool processDataViewUpdate(DataRefIndex index) { return lines.processDataViewUpdate(index); }

    // Resizes and clears all 26 delay lines for `sampleRate` and sets the LFO
    // increment. Sizes, phase and filter states are kept. The caller then
    // announces references firstDataRefIndex .. firstDataRefIndex + 25.
    void prepare(double sampleRate);

    // Zeroes the delay memory and the feedback and filter states, in place; settings, sizes and
    // phase are kept. A NaN that got into the loop would otherwise circulate for good.
    void clearSignalState()
    {
        lines.prepare(sampleRate);
        half1 = Half{};
        half2 = Half{};
    }

    // One block: x1, x2 in; wet1, wet2 and the decay estimate (s) out. An
    // output may share memory with an input only at the same index.
    void process(const double* x1, const double* x2, double* wet1, double* wet2, double* decay,
                 std::size_t n);

    // Control inputs, read once at the start of each block.
    void setCrossoverFrequency(double hz) { crossoverFrequency = hz; }
    void setModulationDepth(double ms) { modulationDepth = ms; }
    void setSize(double multiplier) { size = multiplier; }
    void setModulationRate(double hz) { modulationRate = hz; }
    void setInputGain(double gain) { inputGain = gain; }
    void setFeedback(double gain) { feedback = gain; }
    void setDampingFrequency(double hz) { dampingFrequency = hz; }
    void setBassMultiplier(double factor) { bassMultiplier = factor; }

    double getCrossoverFrequency() const { return crossoverFrequency; }
    double getModulationDepth() const { return modulationDepth; }
    double getSize() const { return size; }
    double getModulationRate() const { return modulationRate; }
    double getInputGain() const { return inputGain; }
    double getFeedback() const { return feedback; }
    double getDampingFrequency() const { return dampingFrequency; }
    double getBassMultiplier() const { return bassMultiplier; }

    // The two smoothed sizes (half 1 glides down faster than up).
    double getSmoothedSize1() const { return smoothedSize1; }
    double getSmoothedSize2() const { return smoothedSize2; }
    double getSampleRate() const { return sampleRate; }

    // The delay line of data reference firstDataRefIndex + i.
    DelayLine& delayLine(std::size_t i) { return lines.line(i); }

    // One half's delay lines, declared in the order of their data references.
    // TankSections below gives their signal order and settings.
    struct HalfLines
    {
        DelayLine loopAllpass; // sets the length of the whole loop
        DelayLine trailingAllpass1;
        DelayLine trailingAllpass2; // feeds the wet output and the crossover
        DelayLine inputAllpass1;
        DelayLine inputAllpass2;
        DelayLine delay1;
        DelayLine delay2;
        DelayLine delay3;
        DelayLine delay4;
        DelayLine middleAllpass1;
        DelayLine middleAllpass2;
        // Allocated, reset and stepped like the others; nothing writes or reads them.
        DelayLine silent1;
        DelayLine silent2;
    };
    HalfLines half1Lines;
    HalfLines half2Lines;

    // The wet output's mix of the first plain delay, the third plain delay and
    // the last allpass.
    static constexpr double wetFromDelay1 = 0.34;
    static constexpr double wetFromDelay3 = 0.14;
    static constexpr double wetFromTrailingAllpass2 = 0.14;
    // Per-sample glide of the sizes; half 1 falls at 1/1500 instead.
    static constexpr double sizeRiseRate = 0.0005;
    static constexpr double sizeFallRate1 = 0.0006666666666666666;
    // The loop the decay estimate assumes: its length at size 1 in ms, and its
    // gain per unit of feedback.
    static constexpr double decayLoopMs = 450;
    static constexpr double decayLoopGain = 0.93;

    // The decay estimate (s): the time for a loop of decayLoopMs * size with gain
    // decayLoopGain * feedback to fall by 60 dB. The loop gain's logarithm depends on the
    // feedback alone and is computed once per block; 0 gives an estimate of 0.
    static double decayLogOf(double feedback)
    {
        return Maths::log10(std::max(1e-10, decayLoopGain * feedback));
    }
    static double decayEstimate(double size, double decayLog)
    {
        return decayLog == 0 ? 0.0 : ((size * decayLoopMs) / 1000) * -3 / decayLog;
    }

    // The phase offsets of the eight modulation taps, in cycles of the LFO.
    static constexpr double tapOffsets[numTaps] = {0.0, 0.12, 0.18, 0.25, 0.32, 0.40, 0.46, 0.50};

private:
    template <typename Form>
    friend struct TankLoop;

    // One half's filter states between samples.
    struct Half
    {
        double damped = 0;      // one-pole damping of the other half's feedback
        double feedbackOut = 0; // this half's feedback output, previous sample
        double allpass = 0;     // crossover allpass state
        double low1 = 0;        // first trapezoidal low-pass state
        double low2 = 0;        // second trapezoidal low-pass state
    };

    // Per-block coefficients derived from the control inputs and sample rate.
    struct Coefficients
    {
        double damping; // a
        double allpass; // A
        double lowpass; // G
        double feedback;
        double bassGain; // B
        double decayLog; // L
    };

    Coefficients computeCoefficients() const;
    // computeCoefficients() for the present settings, held while they stand still.
    const Coefficients& coefficients()
    {
        return heldCoefficients.get(
            {sampleRate, dampingFrequency, crossoverFrequency, feedback, bassMultiplier},
            [this] { return computeCoefficients(); });
    }
    HeldResult<Coefficients, 5> heldCoefficients;

    // The lines in data-reference order, and the taps at tapOffsets.
    Lines lines;

    double crossoverFrequency = 0;
    double modulationDepth = 1.0;
    double size = 0.82;
    double modulationRate = 0.2;
    double inputGain = 0;
    double feedback = 0;
    double dampingFrequency = 8000;
    double bassMultiplier = 0;

    double sampleRate = 44100;
    double smoothedSize1 = 0;
    double smoothedSize2 = 0;
    double phase = 0;
    double phaseIncrement = 0;
    Half half1;
    Half half2;
};

// The sections of each half of the tank in signal order, and what sets their delays: the length
// in ms at size 1 (half 1, half 2) plus the modulation of the tap at `tapOffset`. How they are
// wired is TankLoop::sections().
namespace TankSections
{
enum Section : std::size_t
{
    inputAllpass1,
    inputAllpass2,
    delay1,
    delay2,
    middleAllpass1,
    middleAllpass2,
    delay3,
    delay4,
    loopAllpass, // sets the length of the whole loop
    trailingAllpass1,
    trailingAllpass2, // feeds the wet output and the crossover
    count
};

struct Info
{
    DelayLine Tank::HalfLines::*line;
    double lengthMs[2];
    double tapOffset;
    double gain;      // an allpass's; a plain delay has none
    bool shortOfLoop; // read that much shorter than the loop allpass, after the conversion
};

constexpr Info sections[count] = {
    {&Tank::HalfLines::inputAllpass1, {8, 8}, 0.25, 0.3, false},
    {&Tank::HalfLines::inputAllpass2, {12, 12}, 0.32, 0.3, false},
    {&Tank::HalfLines::delay1, {4, 3.9}, 0.40, 0, false},
    {&Tank::HalfLines::delay2, {17, 31}, 0.46, 0, false},
    {&Tank::HalfLines::middleAllpass1, {87, 43}, 0.40, 0.5, false},
    {&Tank::HalfLines::middleAllpass2, {62, 44}, 0.46, 0.25, false},
    {&Tank::HalfLines::delay3, {31, 17}, 0.50, 0, false},
    {&Tank::HalfLines::delay4, {3, 8}, 0.32, 0, false},
    {&Tank::HalfLines::loopAllpass, {120, 111}, 0.0, 0.5, false},
    {&Tank::HalfLines::trailingAllpass1, {76, 37}, 0.12, 0.25, true},
    {&Tank::HalfLines::trailingAllpass2, {30, 15}, 0.18, 0.25, true},
};

// The position of the tap at `offset` among Tank::tapOffsets.
constexpr std::size_t tapAt(double offset)
{
    for (std::size_t i = 0; i < Tank::numTaps; ++i)
        if (Tank::tapOffsets[i] == offset)
            return i;
    throw "no tap at that offset"; // at compile time: the table names a tap that does not exist
}
} // namespace TankSections

} // namespace PatchEngine
