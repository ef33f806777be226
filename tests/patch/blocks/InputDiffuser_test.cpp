/*
 * Tests the input diffusion block against a sample-by-sample reference model, then checks single
 * behaviours through the same rig. runInput and runModel cut the same noise into the same block
 * pattern and apply the same controls at each block start, so any mismatch that sameSamples
 * reports comes from the block itself. The other tests set controls that isolate one path, such as
 * gain 0, diffusion gain 0 (which makes each section a plain delay) or a pre-delay jump. They then
 * read either the outputs or the raw line memory through BlockRig. The rig keeps its state between
 * runInput calls, so consecutive runs continue one signal.
 */
#include "BlockRig.h"
#include "ReverbModel.h"
#include "SignalCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using namespace BlockTest;
using ReverbModel::InputControls;

namespace
{

// Hands each control to the diffuser through its own setter. The model receives the same struct
// whole, so both sides see identical controls for each block.
void apply(InputDiffuser& input, const InputControls& c)
{
    input.setModulationRate(c.rate);
    input.setPreDelay(c.preDelay);
    input.setSize(c.size);
    input.setDampingFrequency(c.damping);
    input.setModulationDepth(c.depth);
    input.setDiffusionGain(c.g);
    input.setInputGain(c.gain);
}

// The controls the parameter routes produce from the initial parameter values.
InputControls routedDefaults()
{
    InputControls c;
    c.rate = 0.2;
    c.preDelay = 20;
    c.size = 1.01;
    c.damping = 12000;
    c.depth = 0.3;
    c.g = 0.696;
    c.gain = 0.7;
    return c;
}

struct InputRun
{
    std::vector<double> out1, out2;
};

// Output buffers are sized like a, and each block writes its own slice at offset k. The rig is not
// reset here, so a call continues from the previous one's state.
InputRun runInput(BlockRig& rig, const std::vector<double>& a, const std::vector<double>& b,
                  const std::vector<std::size_t>& blockSizes,
                  const std::function<InputControls(int)>& controls)
{
    InputRun out{std::vector<double>(a.size()), std::vector<double>(a.size())};
    forEachBlock(a.size(), blockSizes,
                 [&](int block, std::size_t k, std::size_t n)
                 {
                     // An empty function leaves the controls as they were before this run.
                     if (controls)
                         apply(rig.input, controls(block));
                     rig.input.process(&a[k], &b[k], &out.out1[k], &out.out2[k], n);
                 });
    return out;
}

// Uses the same block cutting and control timing as runInput, but with a fresh model ticked one
// sample at a time. Its controls are replaced only at block starts, which mirrors apply.
InputRun runModel(double sampleRate, const std::vector<double>& a, const std::vector<double>& b,
                  const std::vector<std::size_t>& blockSizes,
                  const std::function<InputControls(int)>& controls)
{
    ReverbModel::Diffuser model;
    model.prepare(sampleRate);
    InputRun out{std::vector<double>(a.size()), std::vector<double>(a.size())};
    forEachBlock(a.size(), blockSizes,
                 [&](int block, std::size_t k, std::size_t n)
                 {
                     if (controls)
                         model.in = controls(block);
                     for (std::size_t j = k; j < k + n; ++j)
                         model.tick(a[j], b[j], out.out1[j], out.out2[j]);
                 });
    return out;
}

// Settles the smoothed size at `size` with no input, to within 1e-12.
void settle(BlockRig& rig, InputControls c)
{
    // 60000 samples in 512-sample blocks make 118 blocks, the last one cut to 96 samples.
    const std::vector<double> silence(60000, 0.0);
    runInput(rig, silence, silence, {512}, [&](int) { return c; });
}

// Cubic weights for a read whose fractional part is f, as the lines use them.
void cubicWeights(double f, double w[4])
{
    // With f = 0 the four weights are 0, 1, 0, 0, so a whole-sample delay reads exactly one stored
    // sample.
    w[0] = -0.1666667 * f * (1 - f) * (2 - f);
    w[1] = 0.5 * (f + 1) * (1 - f) * (2 - f);
    w[2] = 0.5 * f * (f + 1) * (2 - f);
    w[3] = -0.1666667 * f * (f + 1) * (1 - f);
}

} // namespace

TEST(InputDiffuser, MatchesTheModelSampleBySample)
{
    struct Case
    {
        std::string name;
        double sampleRate;
        std::vector<std::size_t> blockSizes;
        std::size_t samples;
        std::function<InputControls(int)> controls;
    };
    // Seeded from the block number, so the diffuser run and the model run draw the same controls
    // for the same block even though each calls this separately.
    auto randomControls = [](int block)
    {
        std::mt19937 g(2000 + block);
        auto in = [&](double lo, double hi)
        { return std::uniform_real_distribution<double>(lo, hi)(g); };
        InputControls c;
        c.rate = in(0, 3);
        c.preDelay = in(0, 500);
        c.size = in(0.2, 2);
        c.damping = in(200, 12000);
        c.depth = in(0, 2);
        c.g = in(0.5, 0.99);
        c.gain = in(0, 1);
        return c;
    };
    const Case cases[] = {
        {"values before the first update, then the start-up values",
         48000,
         {64},
         6000,
         [](int block) { return block == 0 ? InputControls{} : routedDefaults(); }},
        {"controls changing every block, uneven blocks",
         44100,
         {1, 17, 128, 5, 300},
         8000,
         randomControls},
        {"pre-delay jumping between 0 and 500 ms, no modulation",
         22050,
         {100},
         6000,
         [](int block)
         {
             InputControls c = routedDefaults();
             // The pre-delay switches every ten 100-sample blocks: 1000 samples at 500 ms, then
             // 1000 at 0. At 0.002 per sample the glide covers about 86 % of each jump before it
             // turns around.
             c.preDelay = (block / 10) % 2 == 0 ? 500 : 0;
             c.depth = 0;
             return c;
         }},
        {"sample rate 0", 0, {16}, 2000, [](int) { return routedDefaults(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Seeds 11 and 12 give the two inputs different noise. The same vectors then feed both the
        // block and the model.
        const auto a = noise(c.samples, 11);
        const auto b = noise(c.samples, 12);
        // A fresh rig for each case, to match the fresh model in runModel.
        BlockRig rig(c.sampleRate);
        const InputRun got = runInput(rig, a, b, c.blockSizes, c.controls);
        const InputRun want = runModel(c.sampleRate, a, b, c.blockSizes, c.controls);
        EXPECT_TRUE(sameSamples("output 1", got.out1, want.out1));
        EXPECT_TRUE(sameSamples("output 2", got.out2, want.out2));
        for (std::size_t k = 0; k < c.samples; ++k)
            ASSERT_TRUE(std::isfinite(got.out1[k]) && std::isfinite(got.out2[k]))
                << "non-finite output at sample " << k;
        // At rate 0 the damping coefficient is 1 and holds the low-pass at 0.
        if (c.sampleRate > 0)
        {
            EXPECT_GT(peak(got.out1), 0.0) << "the diffuser produced nothing";
        }
    }
}

TEST(InputDiffuser, InputGainZeroSilencesBothChains)
{
    BlockRig rig(48000);
    InputControls c = routedDefaults();
    c.gain = 0;
    const auto a = noise(5000, 21, 1.0);
    const auto b = noise(5000, 22, 1.0);
    const auto run = runInput(rig, a, b, {256}, [&](int) { return c; });
    EXPECT_EQ(peak(run.out1), 0.0);
    EXPECT_EQ(peak(run.out2), 0.0);
}

TEST(InputDiffuser, IdenticalInputsGiveTwoDifferentOutputs)
{
    BlockRig rig(48000);
    // The same vector feeds both inputs, so any difference between the outputs comes from the two
    // chains themselves.
    const auto x = noise(4800, 31);
    const auto run = runInput(rig, x, x, {480}, [](int) { return routedDefaults(); });
    double difference = 0;
    for (std::size_t k = 0; k < x.size(); ++k)
        difference = std::max(difference, std::fabs(run.out1[k] - run.out2[k]));
    EXPECT_GT(difference, 0.01) << "the two chains must not produce the same signal";
}

TEST(InputDiffuser, DirectCurrentDiesAwayThroughTheBlockers)
{
    BlockRig rig(48000);
    // The diffusers settle over about four seconds (eight modulated sections
    // with gain 0.7 recirculating); the blockers then take the rest away.
    const std::vector<double> dc(288000, 0.5);
    const auto run = runInput(rig, dc, dc, {512}, [](int) { return routedDefaults(); });
    // The start check covers the first 48000 samples (one second). 283200 is 5.9 s at 48 kHz, 0.1
    // s before the end of the 288000-sample run.
    EXPECT_GT(peak(run.out1, 0, 48000), 0.05) << "the step should pass at first";
    EXPECT_LT(peak(run.out1, 283200), 1e-6) << "chain A still carries DC after 6 s";
    EXPECT_LT(peak(run.out2, 283200), 1e-6) << "chain B still carries DC after 6 s";
}

TEST(InputDiffuser, PreDelayGlidesAndNeverReadsBelowOneSample)
{
    BlockRig rig(48000);
    InputControls c = routedDefaults();
    c.preDelay = 0;
    c.gain = 1;
    c.g = 0; // each section only delays, so chain A's first line stores the pre-delay's output
    const std::vector<double> silence(1000, 0.0);
    runInput(rig, silence, silence, {100}, [&](int) { return c; });

    // At pre-delay 0 the read is raised to one sample back: the sample just
    // written, i.e. no delay at all.
    const std::int64_t position = rig.input.chainA[0].readPos;
    const std::vector<double> a{0.25}, b{0.5};
    runInput(rig, a, b, {1}, [&](int) { return c; });
    // Reference 28 is read here as chain A's first line. The write lands at the read position
    // recorded before the sample: 0.25 + 0.5 = 0.75 at gain 1, so the pre-delay added nothing.
    EXPECT_EQ(rig.samplesOf(28)[position], 0.75)
        << "chain A's first line should hold the undelayed sum";

    // A jump to 500 ms glides with 0.002 per sample.
    c.preDelay = 500;
    // The glide starts from wherever the earlier silent blocks left it.
    double p = rig.input.getSmoothedPreDelay();
    apply(rig.input, c);
    std::vector<double> x(1), o1(1), o2(1);
    for (int k = 0; k < 500; ++k)
    {
        rig.input.process(x.data(), x.data(), o1.data(), o2.data(), 1);
        // The one-pole step p += (500 - p) · 0.002 is recomputed in the same order, which lets the
        // comparison be exact.
        p = p + (500 - p) * 0.002;
        ASSERT_EQ(rig.input.getSmoothedPreDelay(), p) << "after " << k + 1 << " samples";
    }
    // After 500 steps the gap left is 0.998^500, about e^-1, so the value is about 316 ms.
    EXPECT_NEAR(rig.input.getSmoothedPreDelay(), 500 * (1 - std::exp(-1.0)), 1.0)
        << "about 63 % after 500 samples";
}

TEST(InputDiffuser, FirstLinesOfTheChainsReadTheirSingleFloatLengths)
{
    // Diffusion gain 0 turns every section into a plain delay, so the line
    // after the first section stores exactly what the first line read.
    struct Case
    {
        const char* chain;
        DataRefIndex secondLine;
        double lengthMs;
    };
    const Case cases[] = {
        {"chain A", 29, 32.869998931884766},
        {"chain B", 37, 30.59000015258789},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chain);
        BlockRig rig(48000);
        InputControls controls = routedDefaults();
        controls.size = 1;
        controls.depth = 0;
        controls.g = 0;
        controls.gain = 1;
        controls.preDelay = 0;
        // settle brings the smoothed size to 1 first, so the read length is exactly the base
        // length and no glide shifts the taps.
        settle(rig, controls);

        const std::int64_t impulseAt = rig.input.preDelayLine.readPos;
        std::vector<double> a(4000, 0.0), b(4000, 0.0);
        a[0] = 1;
        runInput(rig, a, b, {4000}, [&](int) { return controls; });

        // The impulse enters the first line at impulseAt and comes out of a
        // fractional read t samples back, spread over four samples. With the
        // decimal lengths (32.87, 30.59) the weights would move by about 1e-5.
        const double t = c.lengthMs * 48000 * 0.001;
        const double back = std::floor(t);
        double w[4];
        // The fraction is taken as 1 - (t - back). Tap j at back - 2 + j is matched against w[3 -
        // j], so the weights run in reverse.
        cubicWeights(1 - (t - back), w);
        const double* second = rig.samplesOf(c.secondLine);
        // frames - 1 works as a wrap mask because the line's buffer is a power of two long.
        const std::size_t mask = rig.framesOf(c.secondLine) - 1;
        for (int j = 0; j < 4; ++j)
        {
            const std::size_t at = std::size_t(impulseAt + std::int64_t(back) - 2 + j) & mask;
            EXPECT_NEAR(second[at], w[3 - j], 1e-9) << "tap " << j << " of the spread impulse";
        }
    }
}

TEST(InputDiffuser, PrepareClearsLinesAndDcBlockersButKeepsTheGlides)
{
    BlockRig rig(44100);
    const auto x = noise(4000, 41);
    runInput(rig, x, x, {400}, [](int) { return routedDefaults(); });
    const double s = rig.input.getSmoothedSize();
    const double p = rig.input.getSmoothedPreDelay();

    // A second prepare at the same rate. The smoothed size and pre-delay must come back exactly
    // equal, and every line must be zeroed.
    rig.input.prepare(44100);
    EXPECT_EQ(rig.input.getSmoothedSize(), s);
    EXPECT_EQ(rig.input.getSmoothedPreDelay(), p);
    // BlockRig lays the diffuser's references out last, so every index from its first one to the
    // end belongs to it.
    for (DataRefIndex i = InputDiffuser::firstDataRefIndex; i < numDataRefs; ++i)
        EXPECT_EQ(peak(rig.contentsOf(i)), 0.0) << rig.refs[i].getName() << " still holds the tail";
}

TEST(InputDiffuser, DataReferencesKeepTheirNamesAndIndices)
{
    struct Case
    {
        DataRefIndex index;
        const char* name;
    };
    // 26 and 44 sit on either side of the named indices and must give null. The names skip
    // delay_10 between 35 and 36, so the index and the number in the name do not step together.
    const Case cases[] = {
        {27, "gen_02_delay_1_bufferobj"},
        {35, "gen_02_delay_9_bufferobj"},
        {36, "gen_02_delay_11_bufferobj"},
        {43, "gen_02_delay_18_bufferobj"},
        {26, nullptr},
        {44, nullptr},
    };
    for (const auto& c : cases)
    {
        const char* name = InputDiffuser::dataRefName(c.index);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << "index " << c.index << " is not the input block's";
        else
            EXPECT_STREQ(name, c.name) << "index " << c.index;
    }
}
