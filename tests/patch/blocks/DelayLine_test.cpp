/*
 * Tests the delay line, the paired read readPair, the modulation tap and the cosine table, each
 * directly on a DataRef with no patcher around it. BoundLine binds a line to a reference and
 * resets it. The reads then cover clamping, cubic interpolation and wrapping, and also what a line
 * without memory gives back. The tap tests set up the cosine table first and check the tap's
 * value, which runs from zero to the given depth.
 */
#include "patch/blocks/CosineTable.h"
#include "patch/blocks/DelayLine.h"
#include "patch/blocks/ModulationTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace PatchEngine;

namespace
{

// The line is bound to the reference first and then reset at the same rate. The sizing test reads
// the resulting buffer through ref.
struct BoundLine
{
    DataRef ref;
    DelayLine line;

    explicit BoundLine(double sampleRate)
    {
        ref.setName("line");
        line.bind(ref, sampleRate);
        line.reset(sampleRate);
    }

    // Writes v at the current position and moves on, as a block does per sample.
    void push(double v)
    {
        line.write(v);
        line.step();
    }
};

} // namespace

TEST(DelayLine, ResetSizesTheBufferForOneSecondAtAPowerOfTwo)
{
    struct Case
    {
        double sampleRate;
        std::uint64_t maxDelay;
        std::size_t frames;
    };
    // maxDelay is the rate truncated to whole samples, with a floor of 2: 22050.7 gives 22050, and
    // both 1.5 and 0 give 2. frames is the smallest power of two not below maxDelay: 48000 gives
    // 65536, and 2 gives 2.
    const Case cases[] = {
        {44100, 44100, 65536},   {48000, 48000, 65536}, {96000, 96000, 131072},
        {22050.7, 22050, 32768}, {1.5, 2, 2},           {0, 2, 2},
    };
    for (const auto& c : cases)
    {
        BoundLine b(c.sampleRate);
        EXPECT_EQ(b.line.maxDelay, c.maxDelay) << "max delay at " << c.sampleRate << " Hz";
        EXPECT_EQ(b.ref.getSizeInBytes(), c.frames * sizeof(double))
            << "buffer size at " << c.sampleRate << " Hz";
        // The mask is frames - 1. It only works as a mask because frames is a power of two.
        EXPECT_EQ(b.line.wrapMask, c.frames - 1) << "wrap mask at " << c.sampleRate << " Hz";
        EXPECT_EQ(b.ref.getType().channels, 1u);
    }
}

TEST(DelayLine, ReadsWhatWasWrittenAndClampsTheDelay)
{
    BoundLine b(1000); // one second = 1000 samples in a 1024-sample buffer
    // 3000 pushes wrap the 1024-sample buffer almost three times before the reads start.
    for (int i = 1; i <= 3000; ++i)
        b.push(i);
    b.line.write(3001);
    // A read t samples back after the write returns the sample written t - 1
    // samples ago: t = 1 is this very sample.
    struct Case
    {
        double t;
        double expected;
        const char* what;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // t = 1000 returns the sample written 999 samples ago: 3001 - 999 = 2002.
    const Case cases[] = {
        {1, 3001, "one sample back is the sample just written"},
        {2, 3000, "two samples back"},
        {1000, 2002, "the maximum delay"},
        {1500, 2002, "above the maximum the delay is clamped to it"},
        {0.25, 3001, "below one sample the delay is raised to one"},
        {-40, 3001, "a negative delay is raised to one sample"},
        {nan, 3001, "NaN reads one sample back instead of failing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.line.read(c.t), c.expected) << c.what;
}

TEST(DelayLine, CubicReadUsesTheSevenDigitConstant)
{
    BoundLine b(100);
    for (int i = 0; i < 3; ++i)
        b.push(i);
    b.line.write(3);
    // Halfway between the samples 1 and 2 of the ramp 0, 1, 2, 3. A cubic with
    // exactly 1/6 would give 1.5; 0.1666667 leaves the outer weights slightly
    // larger in magnitude.
    const double outer = -0.1666667 * 0.5 * 0.5 * 1.5;
    // At f = 0.5 the inner weights are 0.5625 each and the outer weight is -0.0625000125. The term
    // for sample 0 is zero, so only sample 3's outer weight moves the result away from 1.5.
    const double expected = 0.5625 * 1 + 0.5625 * 2 + outer * 3;
    const double got = b.line.read(2.5);
    EXPECT_DOUBLE_EQ(got, expected);
    EXPECT_NE(got, 1.5) << "the interpolation used 1/6 instead of 0.1666667";
}

TEST(DelayLine, ReadsAcrossTheWrapOfTheBuffer)
{
    BoundLine b(3); // max delay 3, buffer 4
    for (int i = 1; i <= 10; ++i)
    {
        b.line.write(i);
        if (i >= 3)
        {
            // After writing i, read(3) returns i - 2, the sample written two steps earlier.
            EXPECT_EQ(b.line.read(3), i - 2) << "three samples back at sample " << i;
        }
        b.line.step();
        // Across ten steps readPos stays in 0..3, so each step is masked at the buffer size.
        EXPECT_LT(b.line.readPos, 4) << "read position must wrap at the buffer size";
    }
}

TEST(DelayLine, ResetClearsTheMemoryAndRestartsPositionsThatNoLongerFit)
{
    BoundLine b(48000);
    for (int i = 0; i < 47000; ++i)
        b.push(1.0);

    b.line.reset(48000); // positions still fit: kept
    EXPECT_EQ(b.line.readPos, 47000);
    b.line.write(0.0);
    // read(1000) reaches samples written before the reset, and they must now read 0.
    EXPECT_EQ(b.line.read(1000), 0.0) << "reset must clear the tail";

    b.line.reset(44100); // 47000 is beyond one second at 44.1 kHz
    EXPECT_EQ(b.line.readPos, 0);
    EXPECT_EQ(b.line.writePos, 0);
}

TEST(DelayLine, ALineWithoutMemoryReadsSilence)
{
    // This line is never bound, so it has no memory: reads give 0, and write and step must not
    // fail.
    DelayLine unbound;
    unbound.reset(48000);
    unbound.write(1.0);
    EXPECT_EQ(unbound.read(1), 0.0);
    unbound.step();

    // Memory taken away behind the line's back: the next block sees none.
    BoundLine b(1000);
    b.push(1.0);
    // releaseMemory frees the buffer under the bound line. The next block's read must still return
    // 0.
    b.ref.releaseMemory();
    b.line.beginBlock();
    b.line.write(1.0);
    EXPECT_EQ(b.line.read(1), 0.0);
}

TEST(DelayLine, ReadingTwoLinesAtOnceGivesEachLinesOwnRead)
{
    // Lines in different states side by side: a long one full of noise, one
    // whose four-sample buffer wraps on every read, one of two samples read
    // right behind its write head (lower clamp 0), and one without memory.
    BoundLine longLine(1000);
    BoundLine shortLine(3);
    BoundLine tinyLine(2);
    DelayLine unbound;
    unbound.reset(48000);
    std::uint32_t seed = 7;
    // A linear congruential generator whose top 24 bits are scaled to [-0.5, 0.5), so every run
    // repeats exactly.
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) - 0.5;
    };
    for (int i = 0; i < 1500; ++i)
    {
        longLine.push(next());
        shortLine.push(next());
        tinyLine.push(next());
    }
    longLine.line.write(next());
    shortLine.line.write(next());
    if (tinyLine.line.readPos + 1 != tinyLine.line.writePos)
        tinyLine.push(next()); // one more, so that the read position wraps behind the write
    // The tiny line's read position sits one behind its write position, so its reads start right
    // behind the write head.
    ASSERT_EQ(tinyLine.line.readPos + 1, tinyLine.line.writePos);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The delays include NaN, a negative, zero, fractions, whole values, the short lines' limits
    // and a value beyond the long line's maximum, so every clamp runs in both lanes.
    const double delays[] = {nan,   -4, 0,   0.25,   1,      1.5,  2,
                             2.999, 3,  3.5, 17.125, 999.75, 1000, 1500};
    const DelayLine* lines[] = {&longLine.line, &shortLine.line, &tinyLine.line, &unbound};
    const char* names[] = {"long line", "wrapping line", "line read behind its write head",
                           "line without memory"};
    // Comparing raw bits means a NaN or a signed zero from readPair must match read exactly, which
    // == would not check.
    auto bits = [](double v)
    {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            for (double ta : delays)
                for (double tb : delays)
                {
                    // Every pairing of the four lines, including a line with itself, meets every
                    // pair of delays. Lane 0 must equal a single read of the first line, and lane
                    // 1 a single read of the second.
                    const DoublePair got = readPair(*lines[i], *lines[j], DoublePair(ta, tb));
                    EXPECT_EQ(bits(got.lane0()), bits(lines[i]->read(ta)))
                        << names[i] << " read " << ta << " back beside the " << names[j];
                    EXPECT_EQ(bits(got.lane1()), bits(lines[j]->read(tb)))
                        << names[j] << " read " << tb << " back beside the " << names[i];
                }
}

TEST(ModulationTap, SpansZeroToTheDepthAroundTheCosineTable)
{
    DataRef table;
    CosineTable::setUp(table, 48000);
    struct Case
    {
        double phase;
        double offset;
        double depth;
        double expected;
        const char* what;
    };
    // Each case fits depth · (cos(2π(phase + offset)) + 1) / 2. For example, 0.75 + 0.5 wraps to
    // 0.25, where the cosine is 0, giving half of depth 1.
    const Case cases[] = {
        {0.0, 0.0, 2.0, 2.0, "phase 0 is the top of the cosine: full depth"},
        {0.5, 0.0, 2.0, 0.0, "phase 0.5 is the bottom: no delay"},
        {0.25, 0.25, 1.5, 0.0, "the offset adds to the phase"},
        {0.75, 0.5, 1.0, 0.5, "phases beyond one cycle wrap"},
        {0.3, 0.12, 0.0, 0.0, "depth 0 gives no modulation"},
    };
    for (const auto& c : cases)
    {
        ModulationTap tap(c.offset);
        tap.bind(table);
        EXPECT_NEAR(tap(c.phase, c.depth), c.expected, 1e-12) << c.what;
    }
}

TEST(ModulationTap, InterpolatesBetweenTableEntries)
{
    DataRef table;
    CosineTable::setUp(table, 48000);
    ModulationTap tap;
    tap.bind(table);
    const double* t = reinterpret_cast<const double*>(table.getData());
    // Entry 100 plus three quarters of the 18 fraction bits.
    const double phase = (100 * 262144.0 + 196608.0) / 4294967296.0;
    const double f = 196608 * 3.81471181759574e-06;
    const double c = t[100] + (t[101] - t[100]) * f;
    // Exact equality: the expected value uses the same fraction scale and the same linear step
    // between entries 100 and 101, then maps the cosine c to (c + 1) / 2 at depth 1.
    EXPECT_EQ(tap(phase, 1.0), (c + 1) * 0.5);
}

TEST(ModulationTap, AMissingTableReadsAsZero)
{
    DataRef empty;
    ModulationTap tap;
    tap.bind(empty);
    // (0 + 1) · 0.5 · 2 = 1, which is what the tap gives when the missing table reads as cosine 0.
    EXPECT_EQ(tap(0.0, 2.0), 1.0) << "a missing table must read 0, the middle of the range";
}

TEST(CosineTable, HoldsOneCycleOfCosineInSixteenThousandEntries)
{
    DataRef table;
    CosineTable::setUp(table, 44100);
    // 16384 doubles make one cycle, so index 8192 is half a cycle and 4096 is a quarter.
    ASSERT_EQ(table.getSizeInBytes(), 16384 * sizeof(double));
    EXPECT_EQ(table.getType().channels, 1u);
    EXPECT_EQ(table.getType().sampleRate, 44100);
    const double* t = reinterpret_cast<const double*>(table.getData());
    EXPECT_EQ(t[0], 1.0);
    EXPECT_EQ(t[8192], -1.0);
    EXPECT_NEAR(t[4096], 0.0, 1e-15);
    EXPECT_NEAR(t[1234], std::cos(2 * 3.141592653589793 * 1234 / 16384), 1e-15);
}
