#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"
#include "engine/maths/Maths.h"
#include "patch/blocks/HeldResult.h"
#include "patch/blocks/ModulatedBlock.h"
#include "patch/objects/DcBlocker.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace PatchEngine
{

// The input stage of the reverb: the two inputs summed, delayed by a
// smoothed pre-delay, scaled by the input gain and spread through two
// parallel chains of eight modulated allpass diffusers. Each chain ends in a
// damping low-pass and a DC blocker; output 1 is chain A, output 2 chain B.
// The pre-delay line, chain A and chain B use data references 27..43 in that
// order.
class InputDiffuser : public ModulatedBlock<27, 17, 8>
{
public:
    static constexpr std::size_t sectionsPerChain = 8;

    // "gen_02_delay_1_bufferobj" ... for 27..43, null for any other index.
    static const char* dataRefName(DataRefIndex index);

    InputDiffuser();

    // Control inputs and every state back to their values before the first
    // parameter update; the delay memory is left to prepare().
    void initialize();

    // Resizes and clears every delay line for `sampleRate`, zeroes both DC
    // blockers and sets the LFO increment. The smoothed size and pre-delay, the
    // phase and the low-pass states are kept. The caller then announces the
    // references of the lines.
    void prepare(double sampleRate);

    // Zeroes the delay memory and the chains' low-pass and DC blocker states, in place; settings,
    // sizes and phase are kept.
    void clearSignalState()
    {
        lines.prepare(sampleRate);
        outA = ChainOutput{};
        outB = ChainOutput{};
    }

    // One block: inputs a and b, output 1 (chain A) and output 2 (chain B). An
    // output may share memory with an input only at the same index.
    void process(const double* a, const double* b, double* out1, double* out2, std::size_t n);

    // Control inputs, read once at the start of each block.
    void setModulationRate(double hz) { modulationRate = hz; }
    void setPreDelay(double ms) { preDelay = ms; }
    void setSize(double multiplier) { size = multiplier; }
    void setDampingFrequency(double hz) { dampingFrequency = hz; }
    void setModulationDepth(double ms) { modulationDepth = ms; }
    void setDiffusionGain(double g) { diffusionGain = g; }
    void setInputGain(double gain) { inputGain = gain; }

    double getModulationRate() const { return modulationRate; }
    double getPreDelay() const { return preDelay; }
    double getSize() const { return size; }
    double getDampingFrequency() const { return dampingFrequency; }
    double getModulationDepth() const { return modulationDepth; }
    double getDiffusionGain() const { return diffusionGain; }
    double getInputGain() const { return inputGain; }

    double getSmoothedSize() const { return smoothedSize; }
    double getSmoothedPreDelay() const { return smoothedPreDelay; }

    // The pre-delay line, written with the summed inputs and read once per
    // sample right after its write.
    DelayLine preDelayLine;
    // The allpass diffusers of each chain, in signal order.
    std::array<DelayLine, sectionsPerChain> chainA;
    std::array<DelayLine, sectionsPerChain> chainB;

    // Per-sample glides of the size and the pre-delay.
    static constexpr double sizeGlideRate = 0.0005;
    static constexpr double preDelayGlideRate = 0.002;
    static constexpr double twoPi = 6.283185307179586;
    // The phase offsets of the eight modulation taps, in cycles of the LFO.
    static constexpr double tapOffsets[numTaps] = {0.0, 0.50, 0.12, 0.46, 0.18, 0.40, 0.25, 0.32};

private:
    template <typename Form>
    friend struct InputDiffuserLoop;

    // A chain's low-pass and DC blocker states.
    struct ChainOutput
    {
        double lowpass = 0;
        DcBlocker dcBlocker;
    };

    // Section j of chain A and section j of chain B run side by side: lane 0
    // is chain A, lane 1 chain B.
    struct SectionPair
    {
        DelayLine* lineA;
        DelayLine* lineB;
        double lengthMs[2]; // at size 1, {chain A, chain B}
        std::size_t tapA;
        std::size_t tapB;
    };

    std::array<SectionPair, sectionsPerChain> sections;

    double modulationRate = 0.2;
    double preDelay = 0;
    double size = 0.82;
    double dampingFrequency = 8000;
    double modulationDepth = 1.0;
    double diffusionGain = 0;
    double inputGain = 0;

    // The damping low-pass's coefficient, held while the frequency and rate stand still.
    double damping()
    {
        return heldDamping.get(
            {sampleRate, dampingFrequency},
            [this] {
                return Maths::exp(
                    sampleRate == 0 ? 0.0 : -twoPi * std::fabs(dampingFrequency) / sampleRate);
            });
    }
    HeldResult<double, 2> heldDamping;

    double smoothedSize = 0;
    double smoothedPreDelay = 0;
    ChainOutput outA;
    ChainOutput outB;
};

} // namespace PatchEngine
