/*
 * Gives the tank its data-reference names, hands its lines to ModulatedBlock in data-reference
 * order, and turns the control settings into per-block coefficients. process() runs the active
 * kernel's tank loop, which reads the coefficients and the hold amount. While the tank is wholly
 * held, steerHeldLevel() measures the heard wet level and adjusts the loop gain. initialize()
 * resets controls and state but not the delay memory, which prepare() sets up.
 */
#include "patch/blocks/Tank.h"

#include "engine/maths/Maths.h"
#include "patch/blocks/kernels/KernelEntries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PatchEngine
{

namespace
{

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

const char* const gen01DataRefNames[Tank::numDelayLines] = {
    "gen_01_DL1_bufferobj",   "gen_01_DL2_bufferobj",   "gen_01_DL3_bufferobj",
    "gen_01_DL4_bufferobj",   "gen_01_DL5_bufferobj",   "gen_01_DL6_bufferobj",
    "gen_01_DL7_bufferobj",   "gen_01_DL8_bufferobj",   "gen_01_DL9_bufferobj",
    "gen_01_DL10_bufferobj",  "gen_01_DL11_bufferobj",  "gen_01_DL12_bufferobj",
    "gen_01_DL13_bufferobj",  "gen_01_dlL1_bufferobj",  "gen_01_dlL2_bufferobj",
    "gen_01_dlL3_bufferobj",  "gen_01_dlL4_bufferobj",  "gen_01_dlL5_bufferobj",
    "gen_01_dlL6_bufferobj",  "gen_01_dlL7_bufferobj",  "gen_01_dlL8_bufferobj",
    "gen_01_dlL9_bufferobj",  "gen_01_dlL10_bufferobj", "gen_01_dlL11_bufferobj",
    "gen_01_dlL12_bufferobj", "gen_01_dlL13_bufferobj",
};

} // namespace

const char* Tank::dataRefName(DataRefIndex index)
{
    // slotOf gives a negative slot for an index outside this block's 0..25, so such an index gets
    // no name.
    const DataRefIndex i = Lines::slotOf(index);
    return i < 0 ? nullptr : gen01DataRefNames[i];
}

Tank::Tank()
    : ModulatedBlock({&half1Lines.loopAllpass,      &half1Lines.trailingAllpass1,
                      &half1Lines.trailingAllpass2, &half1Lines.inputAllpass1,
                      &half1Lines.inputAllpass2,    &half1Lines.delay1,
                      &half1Lines.delay2,           &half1Lines.delay3,
                      &half1Lines.delay4,           &half1Lines.middleAllpass1,
                      &half1Lines.middleAllpass2,   &half1Lines.spare1,
                      &half1Lines.spare2,           &half2Lines.loopAllpass,
                      &half2Lines.trailingAllpass1, &half2Lines.trailingAllpass2,
                      &half2Lines.inputAllpass1,    &half2Lines.inputAllpass2,
                      &half2Lines.delay1,           &half2Lines.delay2,
                      &half2Lines.delay3,           &half2Lines.delay4,
                      &half2Lines.middleAllpass1,   &half2Lines.middleAllpass2,
                      &half2Lines.spare1,           &half2Lines.spare2},
                     tapOffsets)
{
}

void Tank::initialize()
{
    crossoverFrequency = 0;
    modulationDepth = 1.0;
    size = 0.82;
    modulationRate = 0.2;
    inputGain = 0;
    loopGain = 0;
    dampingFrequency = 8000;
    bassMultiplier = 0;
    hold = 0;
    held = HeldLevel{};
    smoothedSize1 = 0;
    smoothedSize2 = 0;
    phase = 0;
    phaseIncrement = 0;
    half1 = {};
    half2 = {};
}

void Tank::prepare(double rate)
{
    prepareLines(rate);
}

Tank::Coefficients Tank::computeCoefficients() const
{
    const double sr = sampleRate;
    Coefficients c;
    // A one-pole coefficient exp(-2π|f|/sr): 8000 Hz at 48000 gives exp(-1.047) ≈ 0.351. A zero
    // rate gives exp(0) = 1.
    c.damping = Maths::exp(sr == 0 ? 0.0 : -twoPi * std::fabs(dampingFrequency) / sr);

    // The crossover is kept within [0, sr/4]. At 0 Hz, omega is 0, so the allpass is (0 - 1) / 1 =
    // -1 and the lowpass is 0 / 1 = 0.
    const double fc = std::min(std::max(crossoverFrequency, 0.0), sr / 4);
    const double omega = sr == 0 ? 0.0 : twoPi * fc / sr;
    const double cosOmega = Maths::cos(omega);
    const double a = cosOmega == 0 ? 0.0 : (Maths::sin(omega) - 1) / cosOmega;
    c.allpass = std::min(std::max(a, -1.0), 1.0);
    const double t = Maths::tan(sr == 0 ? 0.0 : pi * fc / sr);
    c.lowpass = (1 + t) == 0 ? 0.0 : t / (1 + t);

    c.loopGain = loopGain;
    c.bassGain = bassMultiplier * loopGain;
    c.decayLog = decayLogOf(loopGain);
    return c;
}

Tank::Coefficients Tank::holding(Coefficients c, double amount, double heldGain)
{
    const double rest = 1 - amount;
    c.inputGain *= rest;
    c.damping *= rest;
    // At amount 0.5 with loop gain 0.8, the gain becomes 0.8 + 0.2 * 0.5 = 0.9, and input and
    // damping are halved. From amount 1, both bands take the steered held gain instead.
    c.holdsLevel = amount >= 1;
    if (c.holdsLevel)
    {
        c.loopGain = heldGain;
        c.bassGain = heldGain;
        return c;
    }
    c.loopGain += (1 - c.loopGain) * amount;
    c.bassGain += (1 - c.bassGain) * amount;
    return c;
}

void Tank::process(const double* x1, const double* x2, double* wet1, double* wet2, double* decay,
                   std::size_t n)
{
    activeKernelEntries().tank(*this, x1, x2, wet1, wet2, decay, n);
    // Leaving the full hold clears the measurement, so the next full hold takes a new target
    // level.
    if (hold < 1 && held.heldSamples != 0)
        held = HeldLevel{};
}

void Tank::steerHeldLevel(const double* left, const double* right, std::size_t n)
{
    if (hold < 1 || n == 0 || sampleRate <= 0)
        return;
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k)
        sum += left[k] * left[k] + right[k] * right[k];
    const double samples = static_cast<double>(n);
    // With 64 samples at 48000 Hz, smoothing is exp(-64/48000) ≈ 0.99867. The sum covers both
    // channels, hence 2 * samples.
    const double smoothing = Maths::exp(-samples / (heldLevelSmoothingSeconds * sampleRate));
    held.meanSquare = sum / (2 * samples) + (held.meanSquare - sum / (2 * samples)) * smoothing;
    const double start = held.heldSamples;
    held.heldSamples += samples;
    // Until a target exists, blocks that start at least 0.5 s into the hold add to it. After 1 s
    // it is fixed, and no gain is steered before then.
    if (held.target == 0)
    {
        // The level to keep: the blocks that start in the window from heldLevelAfterSeconds.
        if (start >= heldLevelAfterSeconds * sampleRate)
        {
            held.targetSum += sum;
            held.targetSamples += samples;
        }
        if (held.heldSamples >= (heldLevelAfterSeconds + heldLevelWindowSeconds) * sampleRate &&
            held.targetSamples > 0)
            held.target = held.targetSum / (2 * held.targetSamples);
        return;
    }
    // The negated tests also stop on NaN, as well as on a level of zero.
    if (!(held.meanSquare > 0) || !(held.target > 0))
        return;
    // Target 0.01 against a mean square of 0.0081 gives sqrt(1.2346) - 1 ≈ 0.111. Over 64 samples
    // at 48000 Hz the integral grows by about 1.5e-6, so the gain is about 1.0022, within ±0.01.
    const double error = std::sqrt(held.target / held.meanSquare) - 1;
    held.steered = std::clamp(held.steered + heldGainSteerPerSecond * error * samples / sampleRate,
                              -heldGainLimit, heldGainLimit);
    held.gain = 1 + std::clamp(held.steered + heldGainSteer * error, -heldGainLimit, heldGainLimit);
}

} // namespace PatchEngine
