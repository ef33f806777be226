/*
 * Drives the whole MainPatcher through EnginePatch and checks properties of its sound instead of
 * exact model output. These are the output limit, how infinite and NaN input is handled, the dry
 * path at mix 0, sample-accurate changes, missing inputs and outputs, preparing again, the size of
 * the delay buffers and independence from block size. TwinRun gives two patches an identical noisy
 * history, so that one difference applied to the subject can be measured against the untouched
 * reference. Tests render one block with runSilence(1) before setting parameters, so that the
 * start-up bangs have already been applied.
 */
#include "tests/patch/PatchTestSupport.h"

#include "patch/objects/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace PatchEngine;
using namespace PatchTest;
using P = ParameterTable;

namespace
{

// Deterministic full-scale noise in [-1, 1].
struct Noise
{
    // A 32-bit linear congruential generator. Dividing by 2^31 − 0.5 and subtracting 1 maps state
    // 0 to −1 and state 2^32 − 1 to exactly +1.
    std::uint32_t state = 12345;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 2147483647.5 - 1.0;
    }
};

// Left and right take alternate draws from the one generator, so the two channels carry different
// noise.
void fillNoise(EnginePatch& patch, Noise& noise)
{
    for (Index i = 0; i < patch.block; ++i)
    {
        patch.inL[i] = noise.next();
        patch.inR[i] = noise.next();
    }
}

double energy(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return sum;
}

// Two patches with the same history, used to compare one change against none.
struct TwinRun
{
    EnginePatch reference, subject;

    TwinRun()
    {
        // Two generators with the same seed give reference and subject identical input.
        Noise a, b;
        for (auto* p : {&reference, &subject})
        {
            p->runSilence(1);
            p->set(P::mix, 50);
        }
        for (int block = 0; block < 20; ++block)
        {
            fillNoise(reference, a);
            fillNoise(subject, b);
            reference.run();
            subject.run();
        }
    }

    // Both accumulators are reset first. Both patches then render the given number of silent
    // blocks, and the energy of both channels is summed.
    void runSilenceBoth(int blocks, double& referenceEnergy, double& subjectEnergy)
    {
        referenceEnergy = subjectEnergy = 0;
        reference.inL.assign(reference.block, 0.0);
        reference.inR.assign(reference.block, 0.0);
        subject.inL.assign(subject.block, 0.0);
        subject.inR.assign(subject.block, 0.0);
        for (int i = 0; i < blocks; ++i)
        {
            reference.run();
            subject.run();
            referenceEnergy += energy(reference.outL) + energy(reference.outR);
            subjectEnergy += energy(subject.outL) + energy(subject.outR);
        }
    }
};

TEST(MainPatcherSignal, FullScaleInputAtFullMixNeverLeavesTheUnitRange)
{
    EnginePatch patch;
    patch.runSilence(1);
    patch.set(P::mix, 100);
    // Input, output and decay are all at their maximum. The peak must still never exceed 1 on any
    // sample.
    patch.set(P::inputLevel, 100);
    patch.set(P::outputLevel, 100);
    patch.set(P::decay, 100);
    Noise noise;
    double peak = 0;
    for (int block = 0; block < 200; ++block)
    {
        fillNoise(patch, noise);
        patch.run();
        for (Index i = 0; i < patch.block; ++i)
        {
            ASSERT_LE(std::fabs(patch.outL[i]), 1.0) << "block " << block << " sample " << i;
            ASSERT_LE(std::fabs(patch.outR[i]), 1.0) << "block " << block << " sample " << i;
            peak = std::max({peak, std::fabs(patch.outL[i]), std::fabs(patch.outR[i])});
        }
    }
    // Exact equality: at least one sample must sit exactly on the bound.
    EXPECT_EQ(peak, 1.0) << "with +36 dB of gain the limiter must have engaged";
}

TEST(MainPatcherSignal, NonFiniteSamplesNeverReachTheHost)
{
    struct Case
    {
        const char* what;
        double poison;
        double firstOutput;
    };
    // Only the first output sample is given an exact expected value. The cases after it must stay
    // finite and within ±1.
    const Case cases[] = {
        {"+infinity is limited to +1", std::numeric_limits<double>::infinity(), 1.0},
        {"-infinity is limited to -1", -std::numeric_limits<double>::infinity(), -1.0},
        {"NaN becomes 0", std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const auto& c : cases)
    {
        EnginePatch patch;
        patch.runSilence(1); // mix 0: the dry input reaches the output straight away
        patch.inL.assign(patch.block, 0.0);
        patch.inR.assign(patch.block, 0.0);
        patch.inL[0] = c.poison;
        patch.inR[0] = c.poison;
        // Four blocks check that the non-finite value does not linger in filter or delay state
        // after the input falls silent.
        for (int block = 0; block < 4; ++block)
        {
            patch.run();
            if (block == 0)
            {
                EXPECT_EQ(patch.outL[0], c.firstOutput) << c.what;
            }
            for (Index i = 0; i < patch.block; ++i)
            {
                ASSERT_TRUE(std::isfinite(patch.outL[i]) && std::isfinite(patch.outR[i]))
                    << c.what << ": block " << block << " sample " << i;
                ASSERT_LE(std::fabs(patch.outL[i]), 1.0) << c.what;
            }
            // Zeroes the inputs after each block, so the non-finite sample enters only once, at
            // sample 0 of block 0.
            patch.inL.assign(patch.block, 0.0);
            patch.inR.assign(patch.block, 0.0);
        }
    }
}

TEST(MainPatcherSignal, MixZeroPassesTheDryInputThroughTheOutputBlockers)
{
    EnginePatch patch;
    patch.runSilence(1);
    // Standalone blockers fed the same input give the expected output. Exact equality shows that
    // at mix 0 the output is the blocked dry input and nothing else.
    DcBlocker left, right;
    std::vector<double> expectL(patch.block), expectR(patch.block);
    for (int block = 0; block < 8; ++block)
    {
        for (Index i = 0; i < patch.block; ++i)
        {
            // t runs on across blocks, so the sine and cosine are continuous. The left channel has
            // a 0.1 offset for the blocker to remove.
            const double t = static_cast<double>(block * patch.block + i);
            patch.inL[i] = 0.5 * std::sin(t * 0.05) + 0.1;
            patch.inR[i] = 0.25 * std::cos(t * 0.013);
        }
        left.process(patch.inL.data(), expectL.data(), patch.block);
        right.process(patch.inR.data(), expectR.data(), patch.block);
        patch.run();
        for (Index i = 0; i < patch.block; ++i)
        {
            ASSERT_EQ(patch.outL[i], expectL[i]) << "left, block " << block << " sample " << i;
            ASSERT_EQ(patch.outR[i], expectR[i]) << "right, block " << block << " sample " << i;
        }
    }
}

TEST(MainPatcherSignal, AChangeInsideTheBlockTakesEffectAtItsSample)
{
    EnginePatch patch;
    patch.runSilence(1);
    for (Index i = 0; i < patch.block; ++i)
        patch.inL[i] = patch.inR[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
    std::vector<double> dry(patch.block);
    DcBlocker blocker;
    blocker.process(patch.inL.data(), dry.data(), patch.block);

    // 256 samples into the next block, at 48 kHz.
    patch.patcher->setParameterValue(P::mix, 100, patch.engine.getCurrentTime() + 256 / 48.0);
    patch.run();
    for (Index i = 0; i <= 256; ++i)
        ASSERT_EQ(patch.outL[i], dry[i]) << "the mix moved before its sample, at " << i;
    EXPECT_NE(patch.outL[300], dry[300]) << "the mix did not move after its sample";
}

TEST(MainPatcherSignal, MissingInputsRenderTheReverbOfSilence)
{
    TwinRun twins;
    double referenceEnergy = 0;
    std::vector<double> zeros(twins.reference.block, 0.0);
    for (int block = 0; block < 10; ++block)
    {
        twins.reference.inL = zeros;
        twins.reference.inR = zeros;
        twins.reference.run();
        double* outs[] = {twins.subject.outL.data(), twins.subject.outR.data()};
        // The subject gets zero input channels and null pointers. Its outputs must equal, bit for
        // bit, those of the reference fed zeros.
        twins.subject.engine.process(nullptr, 0, outs, 2, twins.subject.block, nullptr, nullptr);
        ASSERT_EQ(twins.subject.outL, twins.reference.outL) << "block " << block;
        ASSERT_EQ(twins.subject.outR, twins.reference.outR) << "block " << block;
        referenceEnergy += energy(twins.reference.outL);
    }
    EXPECT_GT(referenceEnergy, 1e-3) << "the tail must still be sounding";

    // From a silent start nothing at all comes out.
    EnginePatch quiet;
    double* outs[] = {quiet.outL.data(), quiet.outR.data()};
    // Two blocks with no inputs on a patch that has never rendered must give exactly zero energy
    // on both channels.
    quiet.engine.process(nullptr, 0, outs, 2, quiet.block, nullptr, nullptr);
    quiet.engine.process(nullptr, 0, outs, 2, quiet.block, nullptr, nullptr);
    EXPECT_EQ(energy(quiet.outL) + energy(quiet.outR), 0.0);
}

TEST(MainPatcherSignal, NullOutputsAreSkippedWithoutDisturbingTheState)
{
    TwinRun twins;
    // The subject renders one block with null output pointers. Its state must advance exactly as
    // the reference's does when it renders the same block normally.
    double* none[] = {nullptr, nullptr};
    const double* ins[] = {twins.subject.inL.data(), twins.subject.inR.data()};
    twins.subject.engine.process(ins, 2, none, 2, twins.subject.block, nullptr, nullptr);
    // The reference's inputs still hold the last noise block from the TwinRun constructor, the
    // same samples passed to the subject above.
    twins.reference.run();
    double r = 0, s = 0;
    twins.runSilenceBoth(1, r, s);
    EXPECT_EQ(twins.subject.outL, twins.reference.outL);
    EXPECT_EQ(twins.subject.outR, twins.reference.outR);
}

TEST(MainPatcherSignal, PreparingAgainKeepsTheTailUnlessForced)
{
    {
        TwinRun twins;
        twins.subject.engine.prepareToProcess(48000, 512, false);
        double r = 0, s = 0;
        twins.runSilenceBoth(5, r, s);
        EXPECT_EQ(twins.subject.outL, twins.reference.outL)
            << "an unforced preparation with the same arguments must change nothing";
        // The energies must match exactly, not just the last block's samples.
        EXPECT_EQ(r, s);
    }
    {
        TwinRun twins;
        twins.subject.engine.prepareToProcess(48000, 512, true);
        // Data ref 26 is skipped here. Every other one of the 44 must hold only zeros after a
        // forced preparation, read as doubles (8 bytes each).
        for (DataRefIndex i = 0; i < 44; ++i)
        {
            if (i == 26)
                continue;
            const DataRef* ref = twins.subject.patcher->getDataRef(i);
            const auto* samples = reinterpret_cast<const double*>(ref->getData());
            double sum = 0;
            for (std::size_t k = 0; k < ref->getSizeInBytes() / 8; ++k)
                sum += std::fabs(samples[k]);
            EXPECT_EQ(sum, 0.0) << ref->getName() << " still holds the tail";
        }
        double r = 0, s = 0;
        twins.runSilenceBoth(5, r, s);
        // The subject's tail must fall below one hundredth of the reference's energy.
        EXPECT_LT(s, r * 1e-2) << "a forced preparation must clear the reverb tail";
    }
}

TEST(MainPatcherSignal, SampleRateChangeResizesEveryDelayBuffer)
{
    EnginePatch patch(44100, 256);
    patch.runSilence(1);
    auto frames = [&](DataRefIndex i)
    { return patch.patcher->getDataRef(i)->getSizeInBytes() / 8; };
    for (DataRefIndex i = 0; i < 44; ++i)
        EXPECT_EQ(frames(i), i == 26 ? 16384u : 65536u) << patch.patcher->getDataRef(i)->getName();

    patch.engine.prepareToProcess(96000, 256, false);
    patch.runSilence(1);
    for (DataRefIndex i = 0; i < 44; ++i)
        EXPECT_EQ(frames(i), i == 26 ? 16384u : 131072u) << patch.patcher->getDataRef(i)->getName();
    EXPECT_EQ(patch.patcher->getSampleRate(), 96000);

    // Larger blocks than first prepared are rendered after a new preparation.
    patch.engine.prepareToProcess(96000, 1024, false);
    EnginePatch& p = patch;
    // The test's own buffers and block count are enlarged to 1024 frames, four times the 256 first
    // prepared, so that run renders the larger block.
    p.block = 1024;
    p.inL.assign(1024, 0.0);
    p.inR.assign(1024, 0.0);
    p.outL.assign(1024, 0.0);
    p.outR.assign(1024, 0.0);
    p.run();
    EXPECT_EQ(p.patcher->getMaxBlockSize(), 1024u);
}

TEST(MainPatcherSignal, BlockSizesDoNotChangeTheSound)
{
    // The same input in blocks of 512 and of 128 must give the same output once the
    // controls have settled: the chain carries no state across the block boundary
    // other than its signal state.
    EnginePatch big(48000, 512), small(48000, 128);
    big.runSilence(1);
    // Four blocks of 128 render the same 512 samples as big's single block.
    for (int i = 0; i < 4; ++i)
        small.runSilence(1);
    // Both patches have now rendered 512 samples and applied their start-up bangs.
    big.set(P::mix, 60);
    small.set(P::mix, 60);
    // Let the ramps and filter coefficients settle on silence, where the block
    // size may not matter yet.
    big.runSilence(9);
    // 9 × 512 and 36 × 128 are both 4608 samples, so both patches reach the noise at the same
    // sample position.
    small.runSilence(36);
    Noise noise;
    std::vector<double> in(4096);
    for (auto& x : in)
        x = noise.next();
    std::vector<double> outBig, outSmall;
    // 4096 samples make 8 blocks of 512 or 32 of 128. Both channels get the same noise, and only
    // the left output is collected.
    for (std::size_t start = 0; start < in.size(); start += 512)
    {
        std::copy_n(in.begin() + start, 512, big.inL.begin());
        std::copy_n(in.begin() + start, 512, big.inR.begin());
        big.run();
        outBig.insert(outBig.end(), big.outL.begin(), big.outL.end());
    }
    for (std::size_t start = 0; start < in.size(); start += 128)
    {
        std::copy_n(in.begin() + start, 128, small.inL.begin());
        std::copy_n(in.begin() + start, 128, small.inR.begin());
        small.run();
        outSmall.insert(outSmall.end(), small.outL.begin(), small.outL.end());
    }
    ASSERT_EQ(outBig.size(), outSmall.size());
    for (std::size_t i = 0; i < outBig.size(); ++i)
        ASSERT_EQ(outBig[i], outSmall[i]) << "sample " << i;
}

} // namespace
