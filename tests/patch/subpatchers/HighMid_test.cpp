/*
 * These tests check HighMid, a peaking band whose gain, given in decibels, becomes a linear ramp
 * target. That gain goes with frequency and q to a coefficient calculator. The tests show a
 * default band at 1700 Hz with q 0.5 that passes signal unchanged at 0 dB. Messages to the number
 * boxes reach different stages: number_obj-4 takes decibels under its format, number_obj-3 a
 * linear gain and number_obj-7 the frequency, while number_obj-18 leaves the coefficients
 * unchanged.
 */
#include "SubpatcherHarness.h"
#include "engine/maths/Maths.h"
#include "patch/subpatchers/HighMid.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PatchEngine;
using namespace PatchEngine::testing;

namespace
{

TEST(HighMid, GainInDecibelsBecomesALinearRampTarget)
{
    struct Case
    {
        double dB;
        double linear;
    };
    // Each linear value is 10^(dB / 20), for example 12 dB gives ≈ 3.98107.
    for (const Case& c : {Case{18.0, 7.94328}, Case{-18.0, 0.125893}, Case{12.0, 3.98107}})
    {
        SubpatcherHarness<HighMid> h(44100.0, 512);
        h.patcher->setGain(c.dB);
        h.process(512);
        const double* gain = h.patcher->getGainRamp().output();
        EXPECT_EQ(gain[0], 1.0) << c.dB << " dB: the ramp starts at unity";
        // 441 samples are 10 ms at 44.1 kHz, the end of the glide from unity.
        EXPECT_NEAR(gain[441], c.linear, 5e-6 * c.linear) << c.dB << " dB after 10 ms";
        EXPECT_EQ(gain[441], Maths::pow(10.0, c.dB * 0.05)) << c.dB << " dB: the target is exact";
    }
}

TEST(HighMid, SettledBandHasItsGainAtTheCentre)
{
    // A 1700 Hz sine through the default band after +6 dB: amplitude x1.99526.
    const double sr = 44100.0;
    // Blocks of 441 samples are 10 ms each, so 100 blocks make one second. The peak is taken only
    // over the last 20 blocks, after the gain ramp and filter transient have settled.
    SubpatcherHarness<HighMid> h(sr, 441);
    h.patcher->setGain(6.0);
    double peak = 0.0;
    size_t t = 0;
    for (int block = 0; block < 100; ++block)
    {
        for (size_t j = 0; j < 441; ++j, ++t)
            h.inputs[0][j] = h.inputs[1][j] = std::sin(2.0 * M_PI * 1700.0 * double(t) / sr);
        h.process(441);
        if (block >= 80)
            for (double y : h.outputs[0])
                peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(20.0 * std::log10(peak), 6.0, 0.01);
    // A gain of 6 dB is 10^(6 * 0.05) = 10^0.3 in the linear form the calculator receives.
    const auto expected = CoefficientCalculator::compute(FilterResponse::peaking, 1700.0,
                                                         Maths::pow(10.0, 0.3), 0.5, sr);
    EXPECT_EQ(h.patcher->getCalculator().lastCoefficients().a0, expected.a0);
}

TEST(HighMid, DefaultBandIsTransparent)
{
    SubpatcherHarness<HighMid> h(48000.0, 256);
    for (size_t j = 0; j < 256; ++j)
        h.inputs[0][j] = h.inputs[1][j] = std::sin(0.1 * double(j)) * 0.5;
    h.process(256);
    for (size_t j = 0; j < 256; ++j)
        ASSERT_NEAR(h.outputs[0][j], h.inputs[0][j], 1e-12) << "0 dB must pass the signal, " << j;
}

TEST(HighMid, QAloneChangesTheCoefficients)
{
    SubpatcherHarness<HighMid> h(48000.0, 64);
    h.patcher->setGain(6.0);
    for (int block = 0; block < 30; ++block)
        h.process(64);
    const BiquadCoefficients before = h.patcher->getCalculator().lastCoefficients();
    // Only q changes here. Thirty blocks of 64 samples let the new q settle into the coefficients.
    h.patcher->setQ(3.0);
    for (int block = 0; block < 30; ++block)
        h.process(64);
    const auto expected = CoefficientCalculator::compute(FilterResponse::peaking, 1700.0,
                                                         Maths::pow(10.0, 0.3), 3.0, 48000);
    const auto& after = h.patcher->getCalculator().lastCoefficients();
    EXPECT_NE(after.a0, before.a0);
    EXPECT_EQ(after.a0, expected.a0) << "the settled q must be taken up";
}

TEST(HighMid, MessagesToEachBox)
{
    SubpatcherHarness<HighMid> h(44100.0, 512);
    // format 0 truncates -7.6 to -7, so the ramp targets 10^(-7 * 0.05) = 10^-0.35.
    h.message(format, messageTag("HighMid~/number_obj-4"), 0.0);
    h.message(valin, messageTag("HighMid~/number_obj-4"), -7.6);
    h.process(512);
    EXPECT_EQ(h.patcher->getGainRamp().currentValue(), Maths::pow(10.0, -7.0 * 0.05))
        << "format 0 truncates -7.6 dB to -7 dB before conversion";

    h.message(valin, messageTag("HighMid~/number_obj-3"), 2.5);
    h.process(512);
    h.process(512); // the coefficients follow one countdown later
    EXPECT_EQ(h.patcher->getGainRamp().currentValue(), 2.5) << "a linear gain skips the dB box";

    const BiquadCoefficients before = h.patcher->getCalculator().lastCoefficients();
    // A 9000 sent to number_obj-18 leaves a0 exactly as before, two blocks later.
    h.message(valin, messageTag("HighMid~/number_obj-18"), 9000.0);
    h.process(512);
    h.process(512);
    EXPECT_EQ(h.patcher->getCalculator().lastCoefficients().a0, before.a0)
        << "number_obj-18 must not reach the audio";

    // The new frequency combines with the linear gain 2.5 set earlier and the default q 0.5.
    h.message(valin, messageTag("HighMid~/number_obj-7"), 3000.0);
    h.process(512);
    h.process(512);
    EXPECT_EQ(h.patcher->getCalculator().lastCoefficients().a0,
              CoefficientCalculator::compute(FilterResponse::peaking, 3000.0, 2.5, 0.5, 44100).a0);
}

} // namespace
