#include "patch/MainPatcher.h"

#include "patch/SignalChain.h"
#include "patch/objects/StereoBiquad.h"
#include "patch/subpatchers/CutFilters.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/MixStage.h"
#include "patch/subpatchers/OutputLevel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// One block through the main patcher: input high-pass, DC blockers, input level, input
// diffusion, tank, output equaliser and level, mix with the dry input, DC blockers and
// the limiter.

namespace PatchEngine
{

namespace
{
// Hard limit to [-1, 1]. A NaN becomes 0: the host must never see a non-finite
// sample, and infinities are limited like any other out-of-range value.
double limit(double x)
{
    return x > 1 ? 1.0 : x < -1 ? -1.0 : std::isnan(x) ? 0.0 : x;
}

using Stereo = SignalChain::Stereo;

// Runs a subpatcher's block for its controls alone: its ramps and the coefficients, gains or
// weights it derives from them. The chain has every subpatcher leave the signal to its owner
// (SignalChain), which runs it in the passes below; `outputs` only gives the block somewhere to
// point at.
void computeControls(SubpatcherBase& sub, std::initializer_list<const double*> inputs,
                     Stereo& outputs, Index n)
{
    double* outs[] = {outputs.left.data(), outputs.right.data()};
    sub.process(inputs.begin(), inputs.size(), outs, 2, n);
}

void computeControls(SubpatcherBase& sub, const Stereo& inputs, Stereo& outputs, Index n)
{
    computeControls(sub, {inputs.left.data(), inputs.right.data()}, outputs, n);
}

// The input high-pass (its coefficients computed by its subpatcher), the DC blockers and the
// input level's gain, in one pass into the dry signal.
void filterBlockAndLevelInput(SignalChain& c, const double* inLeft, const double* inRight, Index n)
{
    const double* gain = c.inputLevel->getGainRamp().output();
    double* dryLeft = c.dry.left.data();
    double* dryRight = c.dry.right.data();
    DcBlocker blockerLeft = c.inputBlocker0, blockerRight = c.inputBlocker1;
    auto blockAndLevel = [&](Index j, double left, double right)
    {
        dryLeft[j] = blockerLeft.processSample(left) * gain[j];
        dryRight[j] = blockerRight.processSample(right) * gain[j];
    };
    StereoBiquad* highPass = &c.inputLowCut->stereoFilter();
    if (!highPass->filterEach(inLeft, inRight, n, blockAndLevel))
    {
        // The cutoff glides: the filter first, with its changing coefficients.
        double* filteredLeft = c.filteredInput.left.data();
        double* filteredRight = c.filteredInput.right.data();
        StereoBiquad::filterCascade(&highPass, 1, inLeft, inRight, filteredLeft, filteredRight, n);
        for (Index j = 0; j < n; ++j)
            blockAndLevel(j, filteredLeft[j], filteredRight[j]);
    }
    c.inputBlocker0 = blockerLeft;
    c.inputBlocker1 = blockerRight;
}

// The wet signal's side component scaled by the width (in %; 100 leaves it as it is), the mid
// untouched: 0 % makes the reverb mono. Not run at all while the width stays at 100 %, so that
// the wet signal keeps its bits.
void scaleSide(Stereo& wet, const double* width, Index n)
{
    if (std::all_of(width, width + n, [](double w) { return w == 100; }))
        return;
    double* left = wet.left.data();
    double* right = wet.right.data();
    for (Index j = 0; j < n; ++j)
    {
        const double mid = (left[j] + right[j]) * 0.5;
        const double side = (left[j] - right[j]) * 0.5 * (width[j] * 0.01);
        left[j] = mid + side;
        right[j] = mid - side;
    }
}

// The output level's gain, the mix with the dry input (weights from the mix stage), the DC
// blockers and the limiter, in one pass from the equalised wet signal into the outputs.
void levelMixBlockAndLimit(SignalChain& c, const double* inLeft, const double* inRight,
                           double* outLeft, double* outRight, Index n)
{
    const double* gain = c.outputLevel->getGainRamp().output();
    const double* dryWeight = c.mixStage->dryWeight();
    const double* wetWeight = c.mixStage->wetWeight();
    const double* wetLeft = c.equalisedWet.left.data();
    const double* wetRight = c.equalisedWet.right.data();
    DcBlocker blockerLeft = c.outputBlocker0, blockerRight = c.outputBlocker1;
    for (Index j = 0; j < n; ++j)
    {
        const double levelledLeft = wetLeft[j] * gain[j];
        const double levelledRight = wetRight[j] * gain[j];
        const double mixedLeft = inLeft[j] * dryWeight[j] + levelledLeft * wetWeight[j];
        const double mixedRight = inRight[j] * dryWeight[j] + levelledRight * wetWeight[j];
        outLeft[j] = limit(blockerLeft.processSample(mixedLeft));
        outRight[j] = limit(blockerRight.processSample(mixedRight));
    }
    c.outputBlocker0 = blockerLeft;
    c.outputBlocker1 = blockerRight;
}
} // namespace

void MainPatcher::renderDecaySnapshot(const double* decay, Index n)
{
    auto* e = engine();
    // Every snapshot of a block is stamped with the start of the next block.
    const MillisecondTime stamp =
        timing.patcherTime + (1 / timing.sampleRate) * 1000 * static_cast<double>(n);
    decaySnapshot.process(decay, n, timing.sampleRate,
                          [&](double value)
                          {
                              if (e != nullptr)
                                  e->scheduleClockEventWithValue(this, decaySnapshotClock, stamp,
                                                                 value);
                          });
}

void MainPatcher::renderTank(Index n)
{
    auto& c = *chain;
    // The patch feeds the tank the diffused channels crossed.
    auto run = [&](Index from, Index length)
    {
        c.tank.process(c.diffused.right.data() + from, c.diffused.left.data() + from,
                       c.wet.left.data() + from, c.wet.right.data() + from, c.decay.data() + from,
                       length);
    };
    const double* hold = parameterRamp(ParameterTable::freeze);
    if (std::all_of(hold, hold + n, [&](double h) { return h == hold[0]; }))
    {
        c.tank.setHold(hold[0]);
        run(0, n);
    }
    else
    {
        // Gliding into or out of a freeze: the hold follows the glide in short steps.
        for (Index from = 0; from < n; from += holdStep)
        {
            c.tank.setHold(hold[from]);
            run(from, std::min(holdStep, n - from));
        }
    }
    // While frozen, nothing decays: the read-out shows its end of the scale, infinity.
    if (parameter(ParameterTable::freeze) != 0)
        std::fill_n(c.decay.data(), n, ParameterTable::decayReadoutMaximum);
}

void MainPatcher::renderParameterRamps(Index n)
{
    for (auto& ramp : parameterRamps)
        ramp.render(n, timing.processedSamples);
}

void MainPatcher::renderMixRamp(double* position, Index n)
{
    mixRamp.renderBlock(n, timing, engine(), this, Ramp::unheardCompletionClock);
    std::copy_n(mixRamp.output(), n, position);
}

void MainPatcher::process(ConstSampleArray ins, Index numInputs, SampleArray outs, Index numOutputs,
                          Index n)
{
    auto& c = *chain;
    // Blocks longer than prepared break the host's promise; growing allocates,
    // but writing past the signals would be far worse.
    if (n > c.signalLength() || !signalsAllocated)
        allocateSignals(n);

    timing.blockLength = n;
    auto* e = engine();
    updateTime(e != nullptr ? e->getCurrentTime() : timing.patcherTime);

    auto input = [&](Index i)
    { return numInputs > i && ins != nullptr && ins[i] != nullptr ? ins[i] : c.silence.data(); };
    auto output = [&](Index i) {
        return numOutputs > i && outs != nullptr && outs[i] != nullptr ? outs[i]
                                                                       : c.discarded.data();
    };
    const double* inLeft = input(0);
    const double* inRight = input(1);
    renderParameterRamps(n);

    // The input high-pass computes its coefficients and the input level its gain; the filter,
    // the DC blockers and the level then run in one pass.
    computeControls(*c.inputLowCut, {inLeft, inRight}, c.filteredInput, n);
    computeControls(*c.inputLevel, c.filteredInput, c.dry, n);
    filterBlockAndLevelInput(c, inLeft, inRight, n);
    c.inputDiffuser.process(c.dry.left.data(), c.dry.right.data(), c.diffused.left.data(),
                            c.diffused.right.data(), n);
    renderTank(n);
    // The equaliser's subpatchers compute their coefficients; their filters then run in
    // series in one pass.
    computeControls(*c.lowCut, c.wet, c.equalisedWet, n);
    computeControls(*c.highMid, c.wet, c.equalisedWet, n);
    computeControls(*c.highCut, c.wet, c.equalisedWet, n);
    const auto equaliser = c.equaliser();
    StereoBiquad::filterCascade(equaliser.data(), equaliser.size(), c.wet.left.data(),
                                c.wet.right.data(), c.equalisedWet.left.data(),
                                c.equalisedWet.right.data(), n);
    c.tank.steerHeldLevel(c.equalisedWet.left.data(), c.equalisedWet.right.data(), n);
    scaleSide(c.equalisedWet, parameterRamp(ParameterTable::width), n);
    // The output level and the mix compute their gains and weights; the level, the mix with
    // the dry input, the DC blockers and the limiter then run in one pass.
    computeControls(*c.outputLevel, c.equalisedWet, c.equalisedWet, n);
    renderDecaySnapshot(c.decay.data(), n);
    renderMixRamp(c.mixPosition.data(), n);
    computeControls(*c.mixStage,
                    {inLeft, inRight, c.equalisedWet.left.data(), c.equalisedWet.right.data(),
                     c.mixPosition.data()},
                    c.equalisedWet, n);
    levelMixBlockAndLimit(c, inLeft, inRight, output(0), output(1), n);

    timing.processedSamples += n;
}

} // namespace PatchEngine
