/*
 * Checks the Tank block against ReverbModel::Tank, sample for sample, on both wet channels and the
 * decay estimate. runTank drives the block and runModel drives the model over the same
 * forEachBlock layout, so each sees the same per-block TankControls at the same block starts. The
 * tank processes whole blocks while the model ticks one sample at a time. Further tests pin the
 * decay estimate for known loop gains and sizes, exact silence, ringing on feedback alone, the
 * rates of the size smoothing, what prepare clears and keeps, and the data reference names.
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
using ReverbModel::TankControls;

namespace
{

// Pushes all eight TankControls fields into the block through its setters; the model receives the
// same struct by assignment to its `in` member.
void apply(Tank& tank, const TankControls& c)
{
    tank.setCrossoverFrequency(c.crossover);
    tank.setModulationDepth(c.depth);
    tank.setSize(c.size);
    tank.setModulationRate(c.rate);
    tank.setInputGain(c.gain);
    tank.setLoopGain(c.loopGain);
    tank.setDampingFrequency(c.damping);
    tank.setBassMultiplier(c.bass);
}

// The controls the parameter routes produce from the initial parameter values.
TankControls routedDefaults()
{
    TankControls c;
    c.crossover = 400;
    c.depth = 0.3;
    c.size = 1.01;
    c.rate = 0.2;
    c.gain = 1;
    c.loopGain = 0.55;
    c.damping = 12000;
    c.bass = 0.25;
    return c;
}

// Per-sample outputs of one run; each vector is as long as the first input.
struct TankRun
{
    std::vector<double> wet1, wet2, decay;
};

// Runs the tank block by block; `controls` gives the inputs for each block.
TankRun runTank(BlockRig& rig, const std::vector<double>& x1, const std::vector<double>& x2,
                const std::vector<std::size_t>& blockSizes,
                const std::function<TankControls(int)>& controls)
{
    // Outputs are sized from x1 alone, and x2 is read at the same offsets, so x2 must be at least
    // as long as x1.
    TankRun out{std::vector<double>(x1.size()), std::vector<double>(x1.size()),
                std::vector<double>(x1.size())};
    forEachBlock(x1.size(), blockSizes,
                 [&](int block, std::size_t k, std::size_t n)
                 {
                     // An empty controls function leaves the block's current settings in place;
                     // otherwise this block's controls are applied before any of its n samples are
                     // processed.
                     if (controls)
                         apply(rig.tank, controls(block));
                     rig.tank.process(&x1[k], &x2[k], &out.wet1[k], &out.wet2[k], &out.decay[k], n);
                 });
    return out;
}

// Builds a fresh model for each call, so its state starts from prepare alone. It uses the same
// block boundaries only to decide when the controls change, then ticks sample by sample.
TankRun runModel(double sampleRate, const std::vector<double>& x1, const std::vector<double>& x2,
                 const std::vector<std::size_t>& blockSizes,
                 const std::function<TankControls(int)>& controls)
{
    ReverbModel::Tank model;
    model.prepare(sampleRate);
    TankRun out{std::vector<double>(x1.size()), std::vector<double>(x1.size()),
                std::vector<double>(x1.size())};
    forEachBlock(x1.size(), blockSizes,
                 [&](int block, std::size_t k, std::size_t n)
                 {
                     if (controls)
                         model.in = controls(block);
                     for (std::size_t j = k; j < k + n; ++j)
                         model.tick(x1[j], x2[j], out.wet1[j], out.wet2[j], out.decay[j]);
                 });
    return out;
}

} // namespace

// Each case needs bit-exact agreement with the model on all three outputs. It also needs finite
// output everywhere, wet channels within ±1, and a wet 1 that is not silent.
TEST(Tank, MatchesTheModelSampleBySample)
{
    struct Case
    {
        std::string name;
        double sampleRate;
        std::vector<std::size_t> blockSizes;
        std::size_t samples;
        double amplitude;
        std::function<TankControls(int)> controls;
    };
    // Seeding with 1000 plus the block index makes each block's controls a pure function of the
    // index, so runTank and runModel, which call this separately, get identical values.
    auto randomControls = [](int block)
    {
        std::mt19937 g(1000 + block);
        auto in = [&](double lo, double hi)
        { return std::uniform_real_distribution<double>(lo, hi)(g); };
        TankControls c;
        c.crossover = in(400, 20000); // above a quarter of the rate as well
        c.depth = in(0, 2);
        c.size = in(0.2, 2);
        c.rate = in(0, 3);
        c.gain = in(0, 1);
        c.loopGain = in(0.1, 1);
        c.damping = in(200, 12000);
        c.bass = in(0.25, 2);
        return c;
    };
    // The first case gives block 0 a default-constructed TankControls and every later block the
    // routed defaults, covering the step from untouched values to the start-up ones.
    const Case cases[] = {
        {"values before the first update, then the start-up values",
         48000,
         {64},
         6000,
         0.5,
         [](int block) { return block == 0 ? TankControls{} : routedDefaults(); }},
        {"controls changing every block, uneven blocks",
         44100,
         {1, 17, 128, 5, 300},
         8000,
         1.0,
         randomControls},
        {"low rate, crossover clamped to a quarter of it, no modulation, size falling",
         8000,
         {32},
         5000,
         0.5,
         [](int block)
         {
             TankControls c = routedDefaults();
             c.crossover = 8000;
             c.depth = 0;
             // With 32-sample blocks, size is 2 for the first 1920 samples (blocks 0 to 59) and
             // then drops to 0.2.
             c.size = block < 60 ? 2.0 : 0.2;
             return c;
         }},
        {"loud input at full loop gain and bass",
         96000,
         {512},
         6000,
         4.0,
         [](int)
         {
             TankControls c = routedDefaults();
             c.loopGain = 1;
             c.bass = 2;
             c.depth = 2;
             c.rate = 3;
             return c;
         }},
        {"sample rate 0", 0, {16}, 2000, 0.5, [](int) { return routedDefaults(); }},
        // At a power-of-two rate one second fills the whole buffer, so as s1
        // glides past 8.33 the loop allpass's delay comes within a sample of it and the
        // reads reach the sample being written from the far side.
        {"size beyond the routed range at a power-of-two rate",
         2048,
         {64},
         24000,
         0.5,
         [](int)
         {
             TankControls c = routedDefaults();
             c.size = 9;
             c.depth = 0;
             return c;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto x1 = noise(c.samples, 1, c.amplitude);
        const auto x2 = noise(c.samples, 2, c.amplitude);
        // A fresh rig for each case, so no delay-line contents or smoothed values carry over
        // between cases.
        BlockRig rig(c.sampleRate);
        const TankRun got = runTank(rig, x1, x2, c.blockSizes, c.controls);
        const TankRun want = runModel(c.sampleRate, x1, x2, c.blockSizes, c.controls);
        EXPECT_TRUE(sameSamples("wet 1", got.wet1, want.wet1));
        EXPECT_TRUE(sameSamples("wet 2", got.wet2, want.wet2));
        EXPECT_TRUE(sameSamples("decay", got.decay, want.decay));
        // ASSERT stops at the first bad sample, so a broken case reports one sample rather than
        // every one after it.
        for (std::size_t k = 0; k < c.samples; ++k)
        {
            ASSERT_TRUE(std::isfinite(got.wet1[k]) && std::isfinite(got.wet2[k]) &&
                        std::isfinite(got.decay[k]))
                << "non-finite output at sample " << k;
            ASSERT_LE(std::fabs(got.wet1[k]), 1.0) << "wet 1 beyond full scale at " << k;
            ASSERT_LE(std::fabs(got.wet2[k]), 1.0) << "wet 2 beyond full scale at " << k;
        }
        EXPECT_GT(peak(got.wet1), 0.0) << "the tank produced nothing";
    }
}

// Each case runs 60000 samples of silence at 48 kHz with constant controls and reads only the last
// decay value. The longest decay gets the widest tolerance.
TEST(Tank, DecayEstimateMatchesTheLoopGainAndSize)
{
    struct Case
    {
        double loopGain;
        double size;
        double seconds;
        double tolerance;
    };
    const Case cases[] = {
        {1.0, 2.0, 85.67, 0.005},
        {0.55, 1.01, 4.683, 0.0005},
        {0.1, 0.2, 0.262, 0.0005},
    };
    for (const auto& c : cases)
    {
        BlockRig rig(48000);
        TankControls controls = routedDefaults();
        controls.loopGain = c.loopGain;
        controls.size = c.size;
        // Long enough for the smoothed size to settle to within 1e-12.
        const std::vector<double> silence(60000, 0.0);
        // The lambda captures controls by reference and returns the same values for every block.
        const auto run = runTank(rig, silence, silence, {512}, [&](int) { return controls; });
        EXPECT_NEAR(run.decay.back(), c.seconds, c.tolerance)
            << "loop gain " << c.loopGain << ", size " << c.size;
    }
}

// Uses feedback-heavy settings with zero input. Both wet outputs and every delay line's buffer
// must be exactly 0, not just small.
TEST(Tank, SilenceInGivesExactSilenceOut)
{
    BlockRig rig(44100);
    TankControls c = routedDefaults();
    c.loopGain = 1;
    c.bass = 2;
    c.depth = 2;
    const std::vector<double> silence(5000, 0.0);
    const auto run = runTank(rig, silence, silence, {256}, [&](int) { return c; });
    EXPECT_EQ(peak(run.wet1), 0.0);
    EXPECT_EQ(peak(run.wet2), 0.0);
    // Indices 0 up to numDelayLines - 1 address the tank's delay-line buffers in the rig.
    for (DataRefIndex i = 0; i < DataRefIndex(Tank::numDelayLines); ++i)
        EXPECT_EQ(peak(rig.contentsOf(i)), 0.0)
            << rig.refs[i].getName() << " holds something after silence";
}

TEST(Tank, WithInputGainZeroTheTankRingsOnItsOwnFeedback)
{
    // Two tanks excited alike, then fed different signals at input gain 0:
    // they must go on identically, on their own feedback only.
    const std::size_t excite = 4800, total = 96000;
    const auto burst = noise(total, 7);
    const auto other = noise(total, 8, 1.0);
    std::vector<double> a = burst, b = burst;
    // b equals a for the first 4800 samples and carries the other noise from then on, so the two
    // rigs see identical excitation and then different input.
    std::copy(other.begin() + excite, other.end(), b.begin() + excite);

    auto controlsWithLoopGain = [&](double loopGain, double bass)
    {
        return [=](int block)
        {
            TankControls c = routedDefaults();
            c.loopGain = loopGain;
            c.bass = bass;
            // Blocks are 480 samples, so blocks 0 to 9 (samples 0 to 4799) run at input gain 1 and
            // from block 10 on (starting at 4800) at gain 0.
            c.gain = block * 480 < int(excite) ? 1.0 : 0.0;
            return c;
        };
    };

    BlockRig rigA(48000), rigB(48000);
    const auto runA = runTank(rigA, a, a, {480}, controlsWithLoopGain(0.9, 1));
    const auto runB = runTank(rigB, b, b, {480}, controlsWithLoopGain(0.9, 1));
    EXPECT_TRUE(sameSamples("wet 1 of differently fed tanks", runB.wet1, runA.wet1));
    EXPECT_TRUE(sameSamples("wet 2 of differently fed tanks", runB.wet2, runA.wet2));
    // Peak over the last 4800 samples, the final 0.1 s of the 2 s run at 48 kHz.
    const double longTail = peak(runA.wet1, total - 4800);
    EXPECT_GT(longTail, 1e-3) << "a loop gain of 0.9 should still ring after 2 s";

    // Feedback 0.1 with the smallest bass multiplier: gone within the two seconds.
    BlockRig rigShort(48000);
    // Same input as tank A but loop gain 0.1 and bass 0.25; its final 0.1 s must stay under 1% of
    // the 0.9 tail.
    const auto shortRun = runTank(rigShort, a, a, {480}, controlsWithLoopGain(0.1, 0.25));
    EXPECT_LT(peak(shortRun.wet1, total - 4800), longTail * 1e-2)
        << "a loop gain of 0.1 should die away far sooner";
}

TEST(Tank, SizeGlidesUpSlowerThanItFallsInHalfOne)
{
    BlockRig rig(48000);
    std::vector<double> x(3000, 0.0), out(3000);
    rig.tank.setSize(2.0);
    // One buffer serves as both inputs and out takes all three outputs; only the smoothed sizes
    // are read afterwards, and 3000 samples settle them towards 2.
    rig.tank.process(x.data(), x.data(), out.data(), out.data(), out.data(), x.size());

    struct Case
    {
        double target;
        double rate1;
        double rate2;
        const char* what;
    };
    // Rising to 2, both smoothers move 0.0005 of the remaining distance per sample. Falling to
    // 0.2, the first moves 1/1500 (about 0.000667) and the second still 0.0005.
    const Case cases[] = {
        {2.0, 0.0005, 0.0005, "rising"},
        {0.2, 0.0006666666666666666, 0.0005, "falling"},
    };
    for (const auto& c : cases)
    {
        // The falling case starts from whatever the single rising step left.
        const double s1 = rig.tank.getSmoothedSize1();
        const double s2 = rig.tank.getSmoothedSize2();
        rig.tank.setSize(c.target);
        rig.tank.process(x.data(), x.data(), out.data(), out.data(), out.data(), 1);
        // EXPECT_EQ demands the bit-exact result of one one-pole step over one sample.
        EXPECT_EQ(rig.tank.getSmoothedSize1(), s1 + (c.target - s1) * c.rate1) << c.what;
        EXPECT_EQ(rig.tank.getSmoothedSize2(), s2 + (c.target - s2) * c.rate2) << c.what;
    }
}

TEST(Tank, PrepareClearsTheTailButKeepsTheSmoothedSize)
{
    BlockRig rig(44100);
    const auto x = noise(4000, 3);
    runTank(rig, x, x, {400}, [](int) { return routedDefaults(); });
    const double s1 = rig.tank.getSmoothedSize1();

    // 131072 is the smallest power of two not below 96000. Every line must take that length, be
    // empty, and still leave the smoothed size where it was.
    rig.tank.prepare(96000);
    EXPECT_EQ(rig.tank.getSmoothedSize1(), s1);
    for (DataRefIndex i = 0; i < DataRefIndex(Tank::numDelayLines); ++i)
    {
        EXPECT_EQ(rig.framesOf(i), 131072u) << rig.refs[i].getName() << " not resized";
        EXPECT_EQ(peak(rig.contentsOf(i)), 0.0) << rig.refs[i].getName() << " still holds the tail";
    }
}

TEST(Tank, DataReferencesKeepTheirNamesAndIndices)
{
    struct Case
    {
        DataRefIndex index;
        const char* name;
    };
    const Case cases[] = {
        {0, "gen_01_DL1_bufferobj"},
        {10, "gen_01_DL11_bufferobj"},
        {11, "gen_01_DL12_bufferobj"},
        {12, "gen_01_DL13_bufferobj"},
        {13, "gen_01_dlL1_bufferobj"},
        {24, "gen_01_dlL12_bufferobj"},
        {25, "gen_01_dlL13_bufferobj"},
        {26, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases)
    {
        // Indices 0 to 25 map to the tank's buffer names and anything outside, including 26 and
        // -1, gives null.
        const char* name = Tank::dataRefName(c.index);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << "index " << c.index << " is not the tank's";
        else
            EXPECT_STREQ(name, c.name) << "index " << c.index;
    }

    Tank tank;
    DataRef foreign;
    // bindDataRef refuses an index outside the tank's but accepts the cosine table's index.
    EXPECT_FALSE(tank.bindDataRef(27, foreign, 48000)) << "27 belongs to the input block";
    EXPECT_TRUE(tank.bindDataRef(CosineTable::dataRefIndex, foreign, 48000));
}
