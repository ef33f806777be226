/*
 * Tests CoefficientCalculator, which turns frequency, gain and q into biquad coefficients, and
 * BiquadSection, which filters with them. The static compute is checked against known values at
 * 44.1 kHz, against its designed magnitude response, and for frequency clamping and non-positive
 * gain. The per-sample process is checked for its countdown, which holds coefficients for an
 * interval after a computation, for change detection over all three inputs, and for its
 * constant-block shortcut. BiquadSection must equal a direct form reading calc.at(j) at every
 * sample, and processPair must equal two lone sections even when a buffer is shared.
 */
#include "patch/objects/BiquadSection.h"
#include "patch/objects/CoefficientCalculator.h"
#include "patch/objects/PatcherTiming.h"
#include "patch/objects/Ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace PatchEngine;

namespace
{

// Six significant digits: half a unit in the sixth digit of the expected value.
::testing::AssertionResult sixDigits(const char* name, const char*, double actual, double expected)
{
    // unit is one step in the sixth significant digit. For an expected value of -1.8485, log10 of
    // 1.8485 floors to 0, giving a unit of 1e-5 and a tolerance of 5e-6. An expected 0 makes the
    // unit 0 and demands an exact match.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 5.0);
    if (std::fabs(actual - expected) <= 0.5 * unit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name << " is " << actual << ", expected " << expected << " to six digits";
}

// Evaluates H(z) at z = e^(jω), with ω = 2πf/fs. z1 and z2 are z^-1 and z^-2, a0 to a2 form the
// numerator, and 1, b1, b2 form the denominator.
double magnitudeDb(const BiquadCoefficients& c, double frequency, double sampleRate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const auto h = (c.a0 + c.a1 * z1 + c.a2 * z2) / (1.0 + c.b1 * z1 + c.b2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

struct CoefficientCase
{
    const char* what;
    FilterResponse response;
    double frequency, gain, q;
    BiquadCoefficients expected;
};

TEST(CoefficientCalculator, KnownCoefficientsAt44100)
{
    // Expected coefficients in the order a0, a1, a2, b1, b2, given to six significant digits.
    const CoefficientCase cases[] = {
        {"low-pass 1000 Hz",
         FilterResponse::lowPass,
         1000.0,
         1.0,
         1.0,
         {0.00473042, 0.00946083, 0.00473042, -1.8485, 0.867419}},
        {"high-pass 1000 Hz",
         FilterResponse::highPass,
         1000.0,
         1.0,
         1.0,
         {0.928979, -1.85796, 0.928979, -1.8485, 0.867419}},
        {"peaking 1700 Hz, q 0.5, +6 dB",
         FilterResponse::peaking,
         1700.0,
         std::pow(10.0, 6.0 * 0.05),
         0.5,
         {1.14446, -1.65979, 0.56523, -1.65979, 0.709695}},
    };
    for (const CoefficientCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const BiquadCoefficients r =
            CoefficientCalculator::compute(c.response, c.frequency, c.gain, c.q, 44100.0);
        EXPECT_PRED_FORMAT2(sixDigits, r.a0, c.expected.a0);
        EXPECT_PRED_FORMAT2(sixDigits, r.a1, c.expected.a1);
        EXPECT_PRED_FORMAT2(sixDigits, r.a2, c.expected.a2);
        EXPECT_PRED_FORMAT2(sixDigits, r.b1, c.expected.b1);
        EXPECT_PRED_FORMAT2(sixDigits, r.b2, c.expected.b2);
    }
}

TEST(CoefficientCalculator, ResponsesHaveTheirDesignedGains)
{
    const double sr = 44100.0;
    const auto lp = CoefficientCalculator::compute(FilterResponse::lowPass, 1000.0, 1, 1, sr);
    const auto hp = CoefficientCalculator::compute(FilterResponse::highPass, 1000.0, 1, 1, sr);
    EXPECT_NEAR(magnitudeDb(lp, 1000.0, sr), 0.0, 1e-9) << "Q 1 gives 0 dB at the cutoff";
    EXPECT_NEAR(magnitudeDb(hp, 1000.0, sr), 0.0, 1e-9);
    // Compares 4 kHz with 2 kHz, one octave apart, and allows ±2 dB around the ideal -12 dB slope.
    EXPECT_NEAR(magnitudeDb(lp, 4000.0, sr) - magnitudeDb(lp, 2000.0, sr), -12.0, 2.0)
        << "roughly 12 dB per octave above the cutoff";

    // 10^(6/20), about 1.995, the linear gain for +6 dB.
    const double g = std::pow(10.0, 6.0 * 0.05);
    const auto peak = CoefficientCalculator::compute(FilterResponse::peaking, 1700.0, g, 0.5, sr);
    EXPECT_NEAR(magnitudeDb(peak, 1700.0, sr), 6.0, 1e-9) << "the band gain at its centre";
    const auto flat = CoefficientCalculator::compute(FilterResponse::peaking, 1700.0, 1, 0.5, sr);
    for (double f : {50.0, 1700.0, 15000.0})
        EXPECT_NEAR(magnitudeDb(flat, f, sr), 0.0, 1e-12) << "0 dB is transparent at " << f;
}

// At 48 kHz, 0 Hz must give exactly the coefficients of 1 Hz, and 1 MHz those of 24000 Hz.
TEST(CoefficientCalculator, FrequenciesClampToOneHertzAndNyquist)
{
    const double sr = 48000.0;
    for (FilterResponse r : {FilterResponse::lowPass, FilterResponse::highPass})
    {
        const auto at0 = CoefficientCalculator::compute(r, 0.0, 1, 1, sr);
        const auto at1 = CoefficientCalculator::compute(r, 1.0, 1, 1, sr);
        EXPECT_EQ(at0.a0, at1.a0) << "0 Hz acts as 1 Hz";
        EXPECT_EQ(at0.b1, at1.b1);
        const auto high = CoefficientCalculator::compute(r, 1e6, 1, 1, sr);
        const auto nyq = CoefficientCalculator::compute(r, 24000.0, 1, 1, sr);
        EXPECT_EQ(high.a1, nyq.a1) << "above Nyquist acts as Nyquist";
        EXPECT_EQ(high.b2, nyq.b2);
    }
}

TEST(CoefficientCalculator, NonPositiveGainLeavesTheSignalUnchanged)
{
    // With gain 0, a0 = a2 = b2 = 1 and a1 = b1 make numerator and denominator identical, so H(z)
    // is 1 at every frequency.
    const auto c = CoefficientCalculator::compute(FilterResponse::peaking, 3000.0, 0.0, 1.0, 48000);
    EXPECT_EQ(c.a0, 1.0);
    EXPECT_EQ(c.a2, 1.0);
    EXPECT_EQ(c.b2, 1.0);
    EXPECT_EQ(c.a1, c.b1);
}

// A cutoff step from 100 Hz to 400 Hz at 48 kHz with 512-sample blocks: the countdown keeps
// the old coefficients for 513 samples although the ramp arrives after 480.
TEST(CoefficientCalculator, CountdownDelaysASteppedCutoff)
{
    const double sr = 48000.0;
    PatcherTiming timing;
    timing.adopt(sr, 512);
    Ramp ramp(100.0);
    ramp.resize(512);
    CoefficientCalculator calc(FilterResponse::highPass);
    calc.resize(512);
    // Forced set-up with an interval of 512, the block size.
    calc.setup(true, 512);

    ramp.render(512, timing.processedSamples);
    calc.process(ramp.output(), nullptr, nullptr, 512, sr);
    timing.processedSamples += 512;
    // A constant 100 Hz ramp computes only at the first sample and leaves the countdown at the
    // full interval of 512.
    ASSERT_EQ(calc.computations(), 1u) << "the first sample computes, then nothing changes";
    ASSERT_EQ(calc.countdown(), 512);

    const auto old = CoefficientCalculator::compute(FilterResponse::highPass, 100.0, 1, 1, sr);
    const auto next = CoefficientCalculator::compute(FilterResponse::highPass, 400.0, 1, 1, sr);
    ramp.setTarget(400.0, timing);
    // Collects a0 for the next two blocks, samples 0 to 1023 after the target change.
    std::vector<double> a0;
    for (int block = 0; block < 2; ++block)
    {
        ramp.render(512, timing.processedSamples);
        calc.process(ramp.output(), nullptr, nullptr, 512, sr);
        timing.processedSamples += 512;
        for (size_t j = 0; j < 512; ++j)
            a0.push_back(calc.at(j).a0);
    }
    for (size_t j = 0; j < 513; ++j)
        ASSERT_EQ(a0[j], old.a0) << "the 100 Hz coefficients must stay in force at sample " << j;
    for (size_t j = 513; j < a0.size(); ++j)
        ASSERT_EQ(a0[j], next.a0) << "the 400 Hz coefficients must apply from sample " << j;
    // One computation for the first block and one when the countdown lets the 400 Hz values in.
    EXPECT_EQ(calc.computations(), 2u);
}

TEST(CoefficientCalculator, GlidingInputRecomputesOncePerIntervalAndSettledNever)
{
    const double sr = 48000.0;
    CoefficientCalculator calc(FilterResponse::peaking);
    calc.resize(64);
    // Interval 64; the frequency below changes by 1 Hz at every sample.
    calc.setup(true, 64);
    std::vector<double> f(64), g(64, 1.0), q(64, 1.0);
    double v = 1000.0;
    for (int block = 0; block < 20; ++block)
    {
        for (double& x : f)
            x = (v += 1.0);
        calc.process(f.data(), g.data(), q.data(), 64, sr);
    }
    // 1280 changing samples, at most one computation per 65.
    EXPECT_EQ(calc.computations(), 20u);

    std::fill(f.begin(), f.end(), 2000.0);
    calc.process(f.data(), g.data(), q.data(), 64, sr);
    // Counted after one block at 2000 Hz; 50 more identical blocks must add nothing.
    const uint64_t afterSettling = calc.computations();
    for (int block = 0; block < 50; ++block)
        calc.process(f.data(), g.data(), q.data(), 64, sr);
    EXPECT_EQ(calc.computations(), afterSettling) << "a settled input must never recompute";

    std::fill(q.begin(), q.end(), 2.0);
    for (int block = 0; block < 3; ++block)
        calc.process(f.data(), g.data(), q.data(), 64, sr);
    // Changing only q to 2 must cost exactly one computation over three blocks.
    EXPECT_EQ(calc.computations(), afterSettling + 1) << "q takes part in the change detection";
}

TEST(CoefficientCalculator, ConstantBlockShortcutGivesTheSameRuns)
{
    // Constant blocks with steps between them, some while the countdown still runs.
    CoefficientCalculator plain(FilterResponse::lowPass), hinted(FilterResponse::lowPass);
    for (CoefficientCalculator* c : {&plain, &hinted})
    {
        c->resize(32);
        // The interval 48 is longer than the 32-sample block, so some cutoff steps arrive while a
        // countdown is still running.
        c->setup(true, 48);
    }
    std::vector<double> f(32);
    for (double cutoff : {500.0, 500.0, 800.0, 800.0, 900.0, 900.0, 900.0, 900.0, 200.0})
    {
        std::fill(f.begin(), f.end(), cutoff);
        plain.process(f.data(), nullptr, nullptr, 32, 44100.0);
        // The extra true argument takes the constant-block path, which must match the plain path's
        // runs, per-sample coefficients and countdown.
        hinted.process(f.data(), nullptr, nullptr, 32, 44100.0, true);
        ASSERT_EQ(hinted.numRuns(), plain.numRuns()) << "at cutoff " << cutoff;
        for (size_t j = 0; j < 32; ++j)
            ASSERT_EQ(hinted.at(j).a0, plain.at(j).a0) << "at cutoff " << cutoff << ", " << j;
        ASSERT_EQ(hinted.countdown(), plain.countdown()) << "at cutoff " << cutoff;
    }
}

TEST(BiquadSection, RunsMatchADirectFormWithPerSampleCoefficients)
{
    // A stepped cutoff with a short interval gives several runs in one block.
    const double sr = 44100.0;
    CoefficientCalculator calc(FilterResponse::lowPass);
    calc.resize(256);
    calc.setup(true, 16);
    std::vector<double> f(256), in(256), out(256);
    for (size_t j = 0; j < f.size(); ++j)
    {
        // The cutoff rises 20 Hz per sample, and with an interval of 16 this must split 256
        // samples into more than ten runs.
        f[j] = 300.0 + 20.0 * static_cast<double>(j);
        in[j] = std::sin(0.3 * static_cast<double>(j)) + (j % 7 == 0 ? 0.5 : 0.0);
    }
    calc.process(f.data(), nullptr, nullptr, 256, sr);
    ASSERT_GT(calc.numRuns(), 10u);

    BiquadSection section;
    section.setup(true);
    section.process(in.data(), out.data(), in.size(), calc);

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t j = 0; j < in.size(); ++j)
    {
        const BiquadCoefficients& c = calc.at(j);
        const double y = (c.a0 * in[j] + c.a1 * x1) + c.a2 * x2 - (c.b1 * y1 + c.b2 * y2);
        ASSERT_EQ(out[j], y) << "filter output differs from the direct form at sample " << j;
        x2 = x1;
        x1 = in[j];
        y2 = y1;
        y1 = y;
    }
}

TEST(BiquadSection, PairMatchesTwoSeparateChannelsEvenWhenBuffersOverlap)
{
    CoefficientCalculator calc(FilterResponse::highPass);
    calc.resize(128);
    calc.setup(true, 8);
    std::vector<double> f(128);
    for (size_t j = 0; j < f.size(); ++j)
        f[j] = 50.0 + 3.0 * static_cast<double>(j);
    calc.process(f.data(), nullptr, nullptr, f.size(), 48000.0);

    std::vector<double> a(128), b(128);
    for (size_t j = 0; j < a.size(); ++j)
    {
        a[j] = std::sin(0.05 * static_cast<double>(j));
        b[j] = std::cos(0.11 * static_cast<double>(j));
    }
    BiquadSection refA, refB;
    std::vector<double> outA(128), outB(128);
    refA.process(a.data(), outA.data(), 128, calc);
    refB.process(b.data(), outB.data(), 128, calc);

    BiquadSection pa, pb;
    std::vector<double> pairA(128), pairB(128);
    BiquadSection::processPair(pa, a.data(), pairA.data(), pb, b.data(), pairB.data(), 128, calc);
    EXPECT_EQ(pairA, outA) << "first channel of the pair differs from a lone section";
    EXPECT_EQ(pairB, outB) << "second channel of the pair differs from a lone section";
    // The pair must also leave each section's filter state as a lone section would.
    EXPECT_EQ(pa.y1, refA.y1);
    EXPECT_EQ(pb.y2, refB.y2);

    // The first output written over the second input: the first channel must finish before
    // the second reads its (now filtered) input, as with two sections in a row.
    BiquadSection sa, sb, ra, rb;
    // shared starts as b. processPair writes channel A's output into it, and channel B then reads
    // it as input, so the expected result is A followed by B in series.
    std::vector<double> shared = b, expectedShared = b, expectedB(128);
    ra.process(a.data(), expectedShared.data(), 128, calc);
    rb.process(expectedShared.data(), expectedB.data(), 128, calc);
    std::vector<double> gotB(128);
    BiquadSection::processPair(sa, a.data(), shared.data(), sb, shared.data(), gotB.data(), 128,
                               calc);
    EXPECT_EQ(gotB, expectedB) << "overlapping buffers must fall back to one after the other";
}

TEST(BiquadSection, SetUpClearsMemoryOnlyWhenForcedOrNew)
{
    BiquadSection s;
    // Works on a section's own x1 and y1 only: setup(false) leaves them as set, and setup(true)
    // zeroes y1.
    s.setup(false);
    s.x1 = s.y1 = 1.0;
    s.setup(false);
    EXPECT_EQ(s.y1, 1.0) << "an unforced set-up keeps the filter memory";
    s.setup(true);
    EXPECT_EQ(s.y1, 0.0) << "a forced set-up clears it";
}

} // namespace
