#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "engine/maths/Maths.h"
#include "patch/blocks/HeldResult.h"
#include "patch/blocks/ModulatedBlock.h"
#include "patch/blocks/TankGraph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace PatchEngine
{

// The reverb tank: two cross-coupled halves, each a chain of modulated
// allpass diffusers and plain delays. The end of each half is split by a
// crossover, its high band scaled by the loop gain and its low band by the bass
// multiplier times the loop gain, soft-saturated, damped and fed into the other
// half (the graph: TankGraph.h). Besides the two wet signals it outputs an
// estimate of the decay time in seconds. The lines of half 1, then those of
// half 2 (each in HalfLines' order), use data references 0..25.
class Tank : public ModulatedBlock<0, 26, 8>
{
public:
    // "gen_01_DL1_bufferobj" ... for 0..25, null for any other index.
    static const char* dataRefName(DataRefIndex index);

    Tank();

    // Control inputs and every state back to their values before the first
    // parameter update; the delay memory is left to prepare().
    void initialize();

    // Resizes and clears every delay line for `sampleRate` and sets the LFO
    // increment. Sizes, phase and filter states are kept. The caller then
    // announces the references of the lines.
    void prepare(double sampleRate);

    // Zeroes the delay memory and the feedback and filter states, in place; settings, sizes and
    // phase are kept. A NaN that got into the loop would otherwise circulate for good.
    void clearSignalState()
    {
        lines.prepare(sampleRate);
        half1 = {};
        half2 = {};
        held = {};
    }

    // One block: x1, x2 in; wet1, wet2 and the decay estimate (s) out. An
    // output may share memory with an input only at the same index.
    void process(const double* x1, const double* x2, double* wet1, double* wet2, double* decay,
                 std::size_t n);

    // Control inputs, read once at the start of each block.
    // How far the tank holds what it has (0: not at all, 1: wholly): its input fades out, and its
    // loop goes to a gain of 1 in both bands with no damping, so that the sound neither decays
    // nor grows. The owner glides it in steps over short blocks.
    void setHold(double amount) { hold = amount; }
    // While wholly held, one block of the wet signal as it is heard (after the tank's output
    // stages): the loop's gain is steered to keep its level (HeldLevel).
    void steerHeldLevel(const double* left, const double* right, std::size_t n);
    void setCrossoverFrequency(double hz) { crossoverFrequency = hz; }
    void setModulationDepth(double ms) { modulationDepth = ms; }
    void setSize(double multiplier) { size = multiplier; }
    void setModulationRate(double hz) { modulationRate = hz; }
    void setInputGain(double gain) { inputGain = gain; }
    void setLoopGain(double gain) { loopGain = gain; }
    void setDampingFrequency(double hz) { dampingFrequency = hz; }
    void setBassMultiplier(double factor) { bassMultiplier = factor; }

    double getCrossoverFrequency() const { return crossoverFrequency; }
    double getModulationDepth() const { return modulationDepth; }
    double getSize() const { return size; }
    double getModulationRate() const { return modulationRate; }
    double getInputGain() const { return inputGain; }
    double getLoopGain() const { return loopGain; }
    double getDampingFrequency() const { return dampingFrequency; }
    double getBassMultiplier() const { return bassMultiplier; }

    // The two smoothed sizes (half 1 glides down faster than up).
    double getSmoothedSize1() const { return smoothedSize1; }
    double getSmoothedSize2() const { return smoothedSize2; }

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
        // Two lines no section uses: the patch registers every line's data reference under
        // its name and index (gen_01_DL12 and DL13, dlL12 and dlL13 for these) and gives it a
        // second of memory like the others. They are the room for new sections
        // (docs/architecture.md, "Add a tank section"); until then nothing reads, writes or
        // steps them.
        DelayLine spare1;
        DelayLine spare2;
    };
    HalfLines half1Lines;
    HalfLines half2Lines;

    // The wet output's mix of the first plain delay, the third plain delay and
    // the last allpass (TankGraph.h).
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
    // decayLoopGain * loop gain to fall by 60 dB. The logarithm depends on the loop gain
    // alone and is computed once per block; 0 gives an estimate of 0.
    static double decayLogOf(double loopGain)
    {
        return Maths::log10(std::max(1e-10, decayLoopGain * loopGain));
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

    // What the graph reads of the settings, for one block.
    struct Coefficients
    {
        double damping; // a
        double allpass; // A
        double lowpass; // G
        double loopGain;
        double bassGain; // B
        double decayLog; // L
        double inputGain = 0;
        // Held wholly: the loop runs at a gain of 1 (steered a hair, HeldLevel), its feedback
        // limited only above a knee.
        bool holdsLevel = false;
        // Constants, so that the compiled loops fold them in.
        static constexpr double wetFromDelay1 = Tank::wetFromDelay1;
        static constexpr double wetFromDelay3 = Tank::wetFromDelay3;
        static constexpr double wetFromTrailingAllpass2 = Tank::wetFromTrailingAllpass2;
    };

    Coefficients computeCoefficients() const;
    // The block's coefficients moved `amount` of the way to holding (setHold), with the held
    // loop's gain once wholly held.
    static Coefficients holding(Coefficients c, double amount, double heldGain);
    // computeCoefficients() for the present settings, held while they stand still.
    const Coefficients& coefficients()
    {
        return heldCoefficients.get(
            {sampleRate, dampingFrequency, crossoverFrequency, loopGain, bassMultiplier},
            [this] { return computeCoefficients(); });
    }
    HeldResult<Coefficients, 5> heldCoefficients;

    double crossoverFrequency = 0;
    double modulationDepth = 1.0;
    double size = 0.82;
    double modulationRate = 0.2;
    double inputGain = 0;
    double loopGain = 0;
    double dampingFrequency = 8000;
    double bassMultiplier = 0;
    double hold = 0;
    // While wholly held, the loop keeps its level: the interpolated reads of the modulated lines
    // lose a little of the highs on every pass, which a loop gain a hair above 1 makes up. The
    // heard wet signal's mean square, smoothed, is held to what it was `heldLevelAfterSeconds`
    // after the hold took hold.
    struct HeldLevel
    {
        double meanSquare = 0;
        double target = 0; // 0: not yet taken
        double targetSum = 0, targetSamples = 0;
        double heldSamples = 0;
        double steered = 0; // the error's integral, the gain's lasting part
        double gain = 1;
    } held;
    static constexpr double heldLevelAfterSeconds = 0.5;
    static constexpr double heldLevelWindowSeconds = 0.5; // over which the level to keep is taken
    static constexpr double heldLevelSmoothingSeconds = 1.0;
    // How the gain follows the level's error (as a ratio of amplitudes less 1): in part at once,
    // in part by its integral over seconds, so that a steady loss is made up in full.
    static constexpr double heldGainSteer = 0.02;
    static constexpr double heldGainSteerPerSecond = 0.01;
    static constexpr double heldGainLimit = 0.01;

    double smoothedSize1 = 0;
    double smoothedSize2 = 0;
    // Each half's graph state between samples (one lane of the loop's TankGraphState).
    TankGraphState<double> half1{};
    TankGraphState<double> half2{};
};

// What sets the delays of each section (TankGraph.h names them in signal order): the length
// in ms at size 1 (half 1, half 2) plus the modulation of the tap at `tapOffset`; and an allpass's
// gain.
namespace TankSections
{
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
