// The whole patch against an independent model of its signal flow, sample by sample
// and without tolerance: every route, glide, filter, level, mix, blocker and limit
// has to agree bit for bit, and so does every decay snapshot.

#include "tests/patch/PatchTestSupport.h"
#include "tests/patch/WholePatchModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace PatchEngine;
using namespace PatchTest;
using P = ParameterTable;

namespace
{

// Deterministic noise bursts with a little DC on the left, then silence so that
// the tail is heard on its own.
struct TestSignal
{
    // A linear congruential generator with a fixed seed, so every run and the model receive the
    // same input.
    std::uint32_t state = 2024;
    std::size_t loudSamples;

    explicit TestSignal(std::size_t loud) : loudSamples(loud) {}

    double noise()
    {
        // The arithmetic is unsigned 32-bit, so it wraps modulo 2^32 by definition.
        state = state * 1664525u + 1013904223u;
        // Dividing by 2^32 maps the state into [0, 1), and subtracting 0.5 centres it on [−0.5,
        // 0.5).
        return static_cast<double>(state) / 4294967296.0 - 0.5;
    }

    // Both vectors are reset to n zeros. A sample gets noise only while its absolute position
    // first + k is below loudSamples, so the burst stops at that point even in the middle of a
    // block. Each sample draws left and then right, so the two channels differ, and the left gets
    // a 0.05 offset on top.
    void fill(std::vector<double>& left, std::vector<double>& right, std::size_t first,
              std::size_t n)
    {
        left.assign(n, 0.0);
        right.assign(n, 0.0);
        for (std::size_t k = 0; k < n; ++k)
        {
            if (first + k >= loudSamples)
                break;
            left[k] = noise() + 0.05;
            right[k] = noise();
        }
    }
};

struct Change
{
    int block;
    // The offset is turned into a time from the current rate. An offset past the block's length,
    // such as 700 in a block of 512, checks what happens to changes that fall beyond the block.
    std::int64_t offset; // samples into the block
    ParameterIndex index;
    double value;
    // When set, a "valin" message to this box instead of a parameter change.
    const char* box = nullptr;
};

// A new preparation before a block.
struct Reprepare
{
    // The block before which the patcher and the model are both prepared again.
    int block;
    double rate;
    Index maxBlock;
    // Passed to both sides as the force flag of their prepare calls.
    bool force;
};

// Defaults: 48 kHz, a maximum of 512 frames, blocks of 512, 40 blocks, no re-preparation and both
// inputs connected. The scenarios give their values in field order.
struct Scenario
{
    const char* what;
    std::vector<Change> changes;
    double rate = 48000;
    Index maxBlock = 512;
    // Cycled by block number, so a list of sizes repeats for as long as the scenario runs.
    std::vector<Index> blockSizes = {512};
    int blocks = 40;
    std::vector<Reprepare> reprepares = {};
    bool noInputs = false;
};

::testing::AssertionResult sameBlock(const char* channel, int block, const double* got,
                                     const std::vector<double>& model, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
    {
        // The comparison is exact, with no tolerance. It stops at the first differing sample and
        // reports the block, the sample and the difference.
        if (got[k] != model[k])
            return ::testing::AssertionFailure()
                   << channel << " leaves the model in block " << block << " at sample " << k
                   << ": patch " << got[k] << ", model " << model[k] << " (difference "
                   << got[k] - model[k] << ")";
    }
    return ::testing::AssertionSuccess();
}

// Renders the scenario through MainPatcher (with a recording engine whose clock the
// test advances) and through the model, and compares every output sample and every
// decay snapshot.
void runAgainstModel(const Scenario& s)
{
    SCOPED_TRACE(s.what);
    RecordedPatch patch(s.rate, s.maxBlock);
    WholePatchModel::Patch model(s.rate, s.maxBlock);
    // The burst lasts a quarter second: 12000 samples at 48 kHz, about 23 blocks of 512, followed
    // by silence.
    TestSignal signal(static_cast<std::size_t>(s.rate * 0.25));

    // Kept apart from s.rate because a Reprepare can change the rate in mid-render, and the later
    // conversions from samples to milliseconds must use the new rate.
    double rate = s.rate;
    double now = 0;
    std::size_t first = 0;
    std::vector<double> inL, inR, outL, outR, modelL, modelR;
    for (int block = 0; block < s.blocks; ++block)
    {
        for (const auto& r : s.reprepares)
        {
            if (r.block != block)
                continue;
            patch.patcher->prepareToProcess(r.rate, r.maxBlock, r.force);
            model.prepare(r.rate, r.maxBlock, r.force);
            rate = r.rate;
        }
        // The recording engine's clock is set to the start of the block before any changes are
        // sent, so their times lie at or after that start.
        patch.engine.now = now;
        for (const auto& c : s.changes)
        {
            if (c.block != block)
                continue;
            // Milliseconds from the start of the render. For example, offset 100 at 48 kHz gives
            // now + 100 × 1000 / 48000 ≈ now + 2.083 ms.
            const double time = now + static_cast<double>(c.offset) * 1000 / rate;
            if (c.box != nullptr)
            {
                patch.patcher->processNumMessage(messageTag("valin"), messageTag(c.box), time,
                                                 c.value);
                // The model gets the same box name. valin returns false for a box it does not
                // model, and that fails the scenario.
                ASSERT_TRUE(model.valin(c.box, c.value, c.offset)) << c.box;
                continue;
            }
            patch.patcher->setParameterValue(c.index, c.value, time);
            // The patcher receives an absolute time, while the model receives the sample offset
            // directly. The two agree only if the patcher converts the time back to the same
            // sample.
            model.set(static_cast<int>(c.index), c.value, c.offset);
        }

        // Example: with sizes {256, 100, 37, 1, 200}, block 7 picks index 7 % 5 = 2, a block of 37
        // frames.
        const Index n = s.blockSizes[static_cast<std::size_t>(block) % s.blockSizes.size()];
        signal.fill(inL, inR, first, n);
        // The patcher's outputs start as 7.0 and the model's as 0.0, so any sample the patcher
        // fails to write shows up as a mismatch.
        outL.assign(n, 7.0);
        outR.assign(n, 7.0);
        modelL.assign(n, 0.0);
        modelR.assign(n, 0.0);
        const double* ins[] = {inL.data(), inR.data()};
        double* outs[] = {outL.data(), outR.data()};
        // With noInputs the patcher is given zero input channels and the model null input
        // pointers.
        patch.patcher->process(ins, s.noInputs ? 0 : 2, outs, 2, n);
        model.process(s.noInputs ? nullptr : inL.data(), s.noInputs ? nullptr : inR.data(),
                      modelL.data(), modelR.data(), n);
        // ASSERT returns from runAgainstModel, so the rest of this scenario is skipped after the
        // first block that differs. The calling loop still runs the next scenario.
        ASSERT_TRUE(sameBlock("left", block, outL.data(), modelL, n));
        ASSERT_TRUE(sameBlock("right", block, outR.data(), modelR, n));

        first += n;
        // now advances in milliseconds at the rate in force for this block, matching the time base
        // used for the changes.
        now += static_cast<double>(n) * 1000 / rate;
    }

    // The recording engine keeps every scheduled clock, and only those with the decay snapshot id
    // are compared. They are compared in order against the model's snapshots, for value, time and
    // target.
    std::vector<RecordingEngine::Clock> snapshots;
    for (const auto& clock : patch.engine.clocks)
    {
        if (clock.id == MainPatcher::decaySnapshotClock)
            snapshots.push_back(clock);
    }
    ASSERT_EQ(snapshots.size(), model.snapshots.size()) << "number of decay snapshots";
    for (std::size_t i = 0; i < snapshots.size(); ++i)
    {
        ASSERT_EQ(snapshots[i].value, model.snapshots[i].value) << "decay snapshot " << i;
        ASSERT_EQ(snapshots[i].time, model.snapshots[i].time) << "time of decay snapshot " << i;
        // Every snapshot must be scheduled back to the patcher itself.
        ASSERT_EQ(snapshots[i].target, patch.patcher.get());
    }
}

TEST(MainPatcherModel, SettingsMatchTheModelSampleBySample)
{
    // Most changes arrive at offset 0 of block 0 or 1. The clamping case passes values outside the
    // ranges, such as mix 250 and size −10, and the model must clamp them the same way. The last
    // scenario renders 20 blocks with no input channels.
    const Scenario scenarios[] = {
        {"default parameters", {}},
        {"low-cut switch on", {{1, 0, P::lowCutSwitch, 1}}},
        {"mix 100", {{1, 0, P::mix, 100}}},
        {"mix 0 with the levels far apart",
         {{1, 0, P::mix, 0}, {1, 0, P::inputLevel, 100}, {1, 0, P::outputLevel, -100}}},
        {"half mix with both levels moved",
         {{1, 0, P::mix, 50}, {1, 0, P::inputLevel, 60}, {1, 0, P::outputLevel, -40}}},
        {"smallest size, longest decay, widest crossover",
         {{0, 0, P::mix, 100},
          {0, 0, P::size, 0},
          {0, 0, P::decay, 100},
          {0, 0, P::bassMultiplier, 2},
          {0, 0, P::bassCrossover, 2000}}},
        {"largest size, least feedback, open damping, most diffusion",
         {{0, 0, P::mix, 100},
          {0, 0, P::size, 100},
          {0, 0, P::decay, 0},
          {0, 0, P::damping, 0},
          {0, 0, P::earlyShape, 10}}},
        {"equaliser at its far ends",
         {{1, 0, P::mix, 70},
          {1, 0, P::lowCutFrequency, 800},
          {1, 0, P::highCutFrequency, 16000},
          {1, 0, P::highMidFrequency, 8000},
          {1, 0, P::highMidGain, 18},
          {1, 0, P::highMidQ, 5},
          {1, 0, P::damping, 100}}},
        {"fastest, deepest modulation, longest pre-delay, low input gain",
         {{0, 0, P::mix, 100},
          {0, 0, P::modulationRate, 3},
          {0, 0, P::modulationDepth, 2},
          {0, 0, P::preDelay, 500},
          {0, 0, P::tankInputGain, 30}}},
        {"values beyond the ranges are clamped on the way in",
         {{1, 0, P::mix, 250},
          {1, 0, P::highMidQ, -3},
          {1, 0, P::bassCrossover, 50},
          {1, 0, P::size, -10},
          {1, 0, P::lowCutSwitch, 0.5}}},
        {"no input channels", {{0, 0, P::mix, 60}}, 48000, 512, {512}, 20, {}, true},
    };
    for (const auto& s : scenarios)
        runAgainstModel(s);
}

TEST(MainPatcherModel, ChangesInsideARenderMatchTheModel)
{
    // The second scenario cycles odd sizes, including a single frame, at 44.1 kHz. The third
    // prepares again at block 10 unforced with the same arguments, at 15 forced, and at 25 for
    // 44.1 kHz, and the later change times then use 44.1 kHz. In the last scenario, blocks 10 and
    // 21 take the 1024 entry of the 11-entry size list, after the maximum was raised at block 10.
    const Scenario scenarios[] = {
        {"changes at their samples inside blocks",
         {
             {3, 100, P::mix, 100},
             {3, 300, P::outputLevel, 50},
             {5, 17, P::lowCutFrequency, 200},
             // The blocks read their controls once per block: from its start.
             {5, 400, P::size, 80},
             {6, 511, P::decay, 90},
             // A second target inside the first glide cuts it where it stands.
             {8, 50, P::mix, 20},
             {8, 60, P::mix, 90},
             {9, 511, P::lowCutSwitch, 1},
             {10, 3, P::lowCutSwitch, 0},
             {11, 250, P::highMidGain, -12},
             {11, 250, P::highMidQ, 2},
             {12, 0, P::highMidFrequency, 5000},
             {12, 5, P::highMidFrequency, 2000},
             {14, 128, P::highCutFrequency, 3000},
             {14, 128, P::inputLevel, -70},
             {16, 700, P::outputLevel, 0}, // beyond the block: its last sample
         },
         48000,
         512,
         {512},
         30},
        {"odd block sizes at 44.1 kHz",
         {
             {1, 0, P::mix, 80},
             {2, 20, P::lowCutFrequency, 400},
             {4, 36, P::mix, 30},
             {6, 0, P::highMidGain, 9},
             {9, 150, P::highCutFrequency, 5000},
             {12, 10, P::lowCutSwitch, 1},
         },
         44100,
         256,
         {256, 100, 37, 1, 200},
         60},
        {"prepared again: same arguments, forced, then a new rate",
         {{1, 0, P::mix, 100},
          {21, 40, P::lowCutFrequency, 300},
          {31, 0, P::highCutFrequency, 4000}},
         48000,
         512,
         {512},
         40,
         {{10, 48000, 512, false}, {15, 48000, 512, true}, {25, 44100, 512, false}}},
        {"valin messages enter the routes behind the parameter clamp",
         {
             {1, 0, P::mix, 100},
             {2, 40, 0, 1200, "number_obj-24"}, // above the parameter's 800 Hz
             {4, 100, 0, 0.3, "toggle_obj-37"},
             {6, 7, 0, 0.65, "number_obj-136"},
             {6, 300, 0, 1.5, "number_obj-136"},
             {8, 0, 0, -30, "number_obj-103"},
             {9, 0, 0, 9000, "number_obj-50"},
             {12, 200, 0, 0, "toggle_obj-37"},
         },
         48000,
         512,
         {512},
         20},
        {"a larger block size prepared mid-render",
         {{1, 0, P::mix, 100}, {12, 900, P::outputLevel, 30}},
         48000,
         256,
         {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 1024},
         24,
         {{10, 48000, 1024, false}}},
    };
    for (const auto& s : scenarios)
        runAgainstModel(s);
}

// The same comparison with the real engine delivering the start-up bangs and a
// queued change inside a block.
TEST(MainPatcherModel, TheEngineDrivenPatchMatchesTheModel)
{
    // Unlike RecordedPatch, the engine itself delivers the start-up bangs and the queued change,
    // and the test does not advance its clock.
    EnginePatch patch(48000, 512);
    WholePatchModel::Patch model(48000, 512);
    // 12000 samples is the same quarter-second burst as in runAgainstModel at 48 kHz.
    TestSignal signal(12000);
    std::vector<double> modelL, modelR;
    std::size_t deliveredSnapshots = 0;
    for (int block = 0; block < 30; ++block)
    {
        // Snapshots are delivered at the start of the block after the one that took them.
        deliveredSnapshots = model.snapshots.size();
        if (block == 4)
        {
            // The engine takes a delay from its current time: 200 samples.
            patch.engine.scheduleParameterChange(P::mix, 100, 200 / 48.0);
            model.set(P::mix, 100, 200);
        }
        // The burst is indexed by absolute sample, block × 512, so it stops at sample 12000 in the
        // middle of block 23.
        signal.fill(patch.inL, patch.inR, static_cast<std::size_t>(block) * 512, 512);
        modelL.assign(512, 0.0);
        modelR.assign(512, 0.0);
        patch.run();
        model.process(patch.inL.data(), patch.inR.data(), modelL.data(), modelR.data(), 512);
        ASSERT_TRUE(sameBlock("left", block, patch.outL.data(), modelL, 512));
        ASSERT_TRUE(sameBlock("right", block, patch.outR.data(), modelR, 512));
    }
    ASSERT_GT(deliveredSnapshots, 0u);
    // The read-out is compared with the last delivered snapshot, limited with std::min to at most
    // 6907.
    EXPECT_EQ(patch.patcher->getParameterValue(P::decayReadout),
              std::min(model.snapshots[deliveredSnapshots - 1].value, 6907.0))
        << "the read-out shows the last snapshot delivered";
}

} // namespace
