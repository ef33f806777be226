#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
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
    double getSmoothedSize1() const { return s1; }
    double getSmoothedSize2() const { return s2; }
    double getSampleRate() const { return sampleRate; }

    // The delay line of data reference firstDataRefIndex + i.
    DelayLine& delayLine(std::size_t i) { return lines.line(i); }

    // One half's delay lines, declared in the order of their data references.
    // In signal order a half runs: inputAllpass1, inputAllpass2, delay1,
    // delay2, middleAllpass1, middleAllpass2, delay3, delay4, loopAllpass,
    // trailingAllpass1, trailingAllpass2. The allpasses and delays are all
    // modulated.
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

    // Allpass gains of the sections.
    static constexpr double gainInputAllpass1 = 0.3;
    static constexpr double gainInputAllpass2 = 0.3;
    static constexpr double gainMiddleAllpass1 = 0.5;
    static constexpr double gainMiddleAllpass2 = 0.25;
    static constexpr double gainLoopAllpass = 0.5;
    static constexpr double gainTrailingAllpass1 = 0.25;
    static constexpr double gainTrailingAllpass2 = 0.25;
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
        return std::log10(std::max(1e-10, decayLoopGain * feedback));
    }
    static double decayEstimate(double size, double decayLog)
    {
        return decayLog == 0 ? 0.0 : ((size * decayLoopMs) / 1000) * -3 / decayLog;
    }

    // The section lengths in ms at size 1, {half 1, half 2}. loopAllpass is
    // the length of the whole loop; the trailing allpasses are read that much
    // shorter.
    struct Lengths
    {
        static constexpr double inputAllpass1[2] = {8, 8};
        static constexpr double inputAllpass2[2] = {12, 12};
        static constexpr double delay1[2] = {4, 3.9};
        static constexpr double delay2[2] = {17, 31};
        static constexpr double middleAllpass1[2] = {87, 43};
        static constexpr double middleAllpass2[2] = {62, 44};
        static constexpr double delay3[2] = {31, 17};
        static constexpr double delay4[2] = {3, 8};
        static constexpr double loopAllpass[2] = {120, 111};
        static constexpr double trailingAllpass1[2] = {76, 37};
        static constexpr double trailingAllpass2[2] = {30, 15};
    };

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

    // Taps at phase offsets 0, 0.12, 0.18, 0.25, 0.32, 0.40, 0.46, 0.50.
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
    double s1 = 0;
    double s2 = 0;
    double phase = 0;
    double phaseIncrement = 0;
    Half half1;
    Half half2;
};

} // namespace PatchEngine
