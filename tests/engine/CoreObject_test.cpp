/*
 * Drives a CoreObject that owns a TestPatcher through a small Host facade holding float channels,
 * and checks what the object adds over the patcher. Parameter lookups are answered by the object
 * itself. Values are constrained when set and reach the patch at the start of the next block.
 * Rendering in place, or in pieces, must match separate-array and whole-block calls. Blocks come
 * out silent whenever no valid preparation has been made. Each test builds its own Host, prepares
 * it where needed, then renders through processInPlace or process. A last test checks that
 * AudioBufferConverterData keeps its storage while the requested channel and frame counts repeat.
 */
#include "engine/CoreObject.h"
#include "engine/Engine.h"

#include "tests/engine/TestPatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace PatchEngine
{
namespace
{

using namespace Testing;

// A facade around the test patcher, with host-style float channels.
struct Host
{
    // The raw pointer is kept for inspection while core owns the object; patcher is declared
    // before core so it already exists when core is built from it.
    TestPatcher* patcher = new TestPatcher();
    CoreObject core{UniquePtr<PatcherInterface>(patcher)};
    std::vector<float> left, right;

    explicit Host(Index frames = 64) { fill(frames); }

    // A signal that differs per channel and per frame.
    void fill(Index frames)
    {
        left.resize(frames);
        right.resize(frames);
        for (Index i = 0; i < frames; ++i)
        {
            // A sine on the left and a smaller cosine on the right, so a swapped or shifted
            // channel shows up as a mismatch.
            left[i] = float(std::sin(0.05 * double(i)));
            right[i] = float(0.3 * std::cos(0.11 * double(i)));
        }
    }

    // In-place, as the processor does: the same channel array for inputs and outputs.
    void processInPlace(Index frames)
    {
        float* channels[] = {left.data(), right.data()};
        // Passing one array as both inputs and outputs makes the object read and write the same
        // memory.
        core.process(channels, 2, channels, 2, frames);
    }
};

TEST(CoreObject, InitialValuesAreReadableBeforeAnyBlock)
{
    Host host;
    ASSERT_EQ(host.core.getNumParameters(), defaultParameters.size());
    for (ParameterIndex i = 0; i < defaultParameters.size(); ++i)
    {
        EXPECT_EQ(host.core.getParameterValue(i), defaultParameters[i].initial)
            << defaultParameters[i].id;
        EXPECT_STREQ(host.core.getParameterId(i), defaultParameters[i].id);
    }
    // A prepareCount of 0 shows the object, itself unprepared, did not prepare the patcher it was
    // given.
    EXPECT_EQ(host.patcher->prepareCount.load(), 0)
        << "installing over the never-prepared empty patcher prepared the new one";
}

TEST(CoreObject, ParameterIndexForIdentifier)
{
    Host host;
    EXPECT_EQ(host.core.getParameterIndexForID("rt60"), rt60);
    EXPECT_EQ(host.core.getParameterIndexForID("gain"), gain);
    // Lookup must be exact: a differently cased, unknown, empty or null identifier all give
    // INVALID_INDEX.
    EXPECT_EQ(host.core.getParameterIndexForID("Gain"), INVALID_INDEX) << "lookup ignored case";
    EXPECT_EQ(host.core.getParameterIndexForID("nothing"), INVALID_INDEX);
    EXPECT_EQ(host.core.getParameterIndexForID(""), INVALID_INDEX);
    EXPECT_EQ(host.core.getParameterIndexForID(static_cast<const char*>(nullptr)), INVALID_INDEX);
}

TEST(CoreObject, SetValuesAreConstrainedAtOnceAndNanIsIgnored)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case sets a value, checks it at once through the object, then again in the patch after
    // a block. Gain clamps to 800 and mix to 0, and infinities clamp to the nearer bound. NaN
    // leaves mix at the 0 left by the -inf case, so the order of the cases matters.
    const struct
    {
        const char* what;
        ParameterIndex index;
        double set, expected;
    } cases[] = {
        {"above the maximum", gain, 5000, 800},
        {"below the minimum", mix, -2, 0},
        {"+inf", gain, inf, 800},
        {"-inf", mix, -inf, 0},
        {"NaN keeps the previous value", mix, nan, 0},
        {"in range", mix, 0.25, 0.25},
    };

    Host host;
    host.core.prepareToProcess(48000, 64);
    for (const auto& c : cases)
    {
        host.core.setParameterValue(c.index, c.set, 0);
        EXPECT_EQ(host.core.getParameterValue(c.index), c.expected) << c.what << ", before a block";
        host.processInPlace(64);
        EXPECT_EQ(host.patcher->getParameterValue(c.index), c.expected)
            << c.what << ", in the patch";
    }
    // Out-of-range indices, both the count itself and INVALID_INDEX, read as 0.
    EXPECT_EQ(host.core.getParameterValue(defaultParameters.size()), 0) << "index at the count";
    EXPECT_EQ(host.core.getParameterValue(INVALID_INDEX), 0) << "invalid index";
}

TEST(CoreObject, ChangesReachThePatchAtTheStartOfTheNextBlock)
{
    Host host;
    host.core.prepareToProcess(48000, 64);
    host.processInPlace(64);
    // After one 64-frame block, the engine time is where the next block starts, and the queued
    // change must carry that time.
    const MillisecondTime blockStart = host.core.getEngine().getCurrentTime();
    host.core.setParameterValue(mix, 0.75, 0);
    // setParameterValue updates the object only; the patch sees nothing until the next process
    // call.
    EXPECT_EQ(host.patcher->changes.size(), 0u) << "a change reached the patch before a block";
    host.processInPlace(64);
    ASSERT_EQ(host.patcher->changes.size(), 1u);
    EXPECT_EQ(host.patcher->changes[0].value, 0.75);
    EXPECT_EQ(host.patcher->changes[0].time, blockStart);
}

TEST(CoreObject, AChangeQueuedWithANaNTimeArrivesAtOnceAndDoesNotHoldBackLaterOnes)
{
    Host host;
    host.core.prepareToProcess(48000, 64);
    host.processInPlace(64);
    const MillisecondTime blockStart = host.core.getEngine().getCurrentTime();
    // The change with a NaN time must be dispatched at the block start rather than left pending,
    // and the gain change queued behind it must still arrive.
    host.core.setParameterValue(mix, 0.25, std::nan(""));
    host.core.setParameterValue(gain, 3, 0);
    host.processInPlace(64);
    ASSERT_EQ(host.patcher->changes.size(), 2u) << "a change behind the NaN time was held back";
    EXPECT_EQ(host.patcher->changes[0].value, 0.25);
    EXPECT_EQ(host.patcher->changes[0].time, blockStart);
    host.core.setParameterValue(mix, 0.5, 0);
    host.processInPlace(64);
    ASSERT_EQ(host.patcher->changes.size(), 3u) << "the next block's change did not arrive";
    // After these blocks, nothing may remain queued in the engine.
    EXPECT_TRUE(host.core.getEngine().getPendingEvents().empty());
}

TEST(CoreObject, ValuesThePatchReportsAreReadBackAfterAPush)
{
    Host host;
    host.core.prepareToProcess(48000, 64);
    host.processInPlace(64);
    // The patch changes rt60 itself, so the object only learns the value when the engine pushes
    // values back to it.
    host.patcher->changeFromPatch(int(rt60), 3.5);
    // The block-0 push is spent; the next comes at the first block starting 15 ms later.
    for (int block = 1; block <= 12; ++block)
        host.processInPlace(64);
    // At 48 kHz a 64-frame block lasts about 1.333 ms, so block 11 starts near 14.67 ms and block
    // 12 at 16 ms, the first at or past 15 ms; hence the loop runs through block 12.
    EXPECT_EQ(host.core.getParameterValue(rt60), 3.5) << "the patch's read-out never came back";
}

TEST(CoreObject, SameArrayForInputsAndOutputsMatchesSeparateArrays)
{
    // Two independent Hosts get the same signal each block; one renders in place, the other from
    // its own channels into fresh outputs. Every frame must match over three blocks, so state
    // carried between blocks is compared too.
    Host inPlace, separate;
    for (Host* h : {&inPlace, &separate})
        h->core.prepareToProcess(48000, 64);

    for (int block = 0; block < 3; ++block)
    {
        inPlace.fill(64);
        separate.fill(64);
        inPlace.processInPlace(64);

        std::vector<float> outLeft(64), outRight(64);
        const float* ins[] = {separate.left.data(), separate.right.data()};
        float* outs[] = {outLeft.data(), outRight.data()};
        separate.core.process(ins, 2, outs, 2, 64);

        for (Index i = 0; i < 64; ++i)
        {
            ASSERT_EQ(inPlace.left[i], outLeft[i]) << "block " << block << " frame " << i;
            ASSERT_EQ(inPlace.right[i], outRight[i]) << "block " << block << " frame " << i;
        }
    }
}

TEST(CoreObject, BlockLongerThanThePreparedMaximumIsRenderedInEngineBlocks)
{
    constexpr Index longBlock = 200; // 64 + 64 + 64 + 8
    Host whole(longBlock), pieces(longBlock);
    whole.core.prepareToProcess(48000, 64);
    pieces.core.prepareToProcess(48000, 64);

    whole.processInPlace(longBlock);
    // largestBlock of 64 shows the 200 frames reached the patcher in pieces no larger than the
    // prepared maximum.
    EXPECT_FALSE(whole.patcher->overrun.load()) << "the patcher got more than its maximum";
    EXPECT_EQ(whole.patcher->largestBlock, 64u);

    for (Index offset = 0; offset < longBlock; offset += 64)
    {
        // The last piece is min(64, 200 - 192) = 8 frames.
        const Index n = std::min<Index>(64, longBlock - offset);
        float* channels[] = {pieces.left.data() + offset, pieces.right.data() + offset};
        pieces.core.process(channels, 2, channels, 2, n);
    }
    for (Index i = 0; i < longBlock; ++i)
    {
        ASSERT_EQ(whole.left[i], pieces.left[i]) << "frame " << i;
        ASSERT_EQ(whole.right[i], pieces.right[i]) << "frame " << i;
    }
    // Both ways must advance engine time by the same 200 frames.
    EXPECT_EQ(whole.core.getEngine().getCurrentTime(), pieces.core.getEngine().getCurrentTime());
}

TEST(CoreObject, WithoutAValidPreparationBlocksAreSilent)
{
    const struct
    {
        const char* what;
        double sampleRate;
        Index maxBlockSize;
    } refused[] = {
        {"never prepared", -1, 0}, // not sent: the object stays unprepared
        {"zero block size", 48000, 0},
        {"zero sample rate", 0, 64},
        {"negative sample rate", -44100, 64},
        {"NaN sample rate", std::numeric_limits<double>::quiet_NaN(), 64},
        {"infinite sample rate", std::numeric_limits<double>::infinity(), 64},
    };
    // Each refused case gets a fresh Host; prepareToProcess must return false, and the block must
    // come out zeroed with the patcher neither prepared nor run.
    for (const auto& c : refused)
    {
        Host host;
        if (c.sampleRate != -1)
        {
            EXPECT_FALSE(host.core.prepareToProcess(c.sampleRate, c.maxBlockSize)) << c.what;
        }
        // Filling with 0.5 first means zeros afterwards can only come from the object clearing the
        // outputs.
        std::fill(host.left.begin(), host.left.end(), 0.5f);
        std::fill(host.right.begin(), host.right.end(), 0.5f);
        host.processInPlace(64);
        for (Index i = 0; i < 64; ++i)
        {
            ASSERT_EQ(host.left[i], 0.0f) << c.what << ": frame " << i << " not silent";
            ASSERT_EQ(host.right[i], 0.0f) << c.what << ": frame " << i << " not silent";
        }
        EXPECT_EQ(host.patcher->processCalls, 0u) << c.what << ": the patcher rendered";
        EXPECT_EQ(host.patcher->prepareCount.load(), 0) << c.what << ": the patcher was prepared";
    }
}

TEST(CoreObject, NullChannelsAndEmptyBlocksAreHarmless)
{
    Host host;
    ASSERT_TRUE(host.core.prepareToProcess(48000, 64));
    // A null channel array, a null channel inside an array and a zero-frame block must all be
    // accepted; processCalls of 2 means exactly two of the three calls reached the patcher.
    host.core.process(nullptr, 2, nullptr, 2, 64);
    float* withHole[] = {host.left.data(), nullptr};
    host.core.process(withHole, 2, withHole, 2, 64);
    host.processInPlace(0);
    EXPECT_EQ(host.patcher->processCalls, 2u);
}

TEST(AudioBufferConverterData, KeepsItsMemoryWhileTheShapeRepeats)
{
    AudioBufferConverterData data;
    // A default-constructed converter has no channel array yet.
    EXPECT_EQ(data.getChannels(), nullptr);
    data.setup(2, 64);
    ASSERT_EQ(data.getNumChannels(), 2u);
    ASSERT_EQ(data.getNumFrames(), 64u);
    data.getChannels()[1][63] = 1.5;
    SampleValue* const* before = data.getChannels();
    // Setting up the same 2 x 64 shape again keeps the same channel array and its contents; the
    // new 1 x 128 shape gives storage whose last frame reads 0.
    data.setup(2, 64);
    EXPECT_EQ(data.getChannels(), before);
    EXPECT_EQ(data.getChannels()[1][63], 1.5) << "a repeated shape touched the memory";
    data.setup(1, 128);
    EXPECT_EQ(data.getNumChannels(), 1u);
    EXPECT_EQ(data.getNumFrames(), 128u);
    EXPECT_EQ(data.getChannels()[0][127], 0.0);
}

} // namespace
} // namespace PatchEngine
