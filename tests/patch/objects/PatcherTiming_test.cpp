/*
 * These tests check PatcherTiming, which turns an event time in milliseconds, taken relative to
 * the engine time, into a sample offset inside the current block, and which records the rate and
 * block size from preparation. The parameterized cases call update() at 2000 Hz, where half a
 * millisecond is one sample. They check that the offset rounds and then clamps to
 * 0..blockLength-1. Further tests feed NaN and huge times, and check that adopt() returns true
 * only when the rate or block size changes.
 */
#include "patch/objects/PatcherTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using PatchEngine::PatcherTiming;

namespace
{

// A case gives the event's distance from the engine time in samples, the block length, and the
// offset update() must produce.
struct OffsetCase
{
    const char* what;
    double samplesAfterEngineTime; // event time relative to the block start, in samples
    uint64_t blockLength;
    int64_t expectedOffset;
};

class PatcherTimingOffset : public ::testing::TestWithParam<OffsetCase>
{
};

TEST_P(PatcherTimingOffset, PlacesEventInsideBlock)
{
    const OffsetCase& c = GetParam();
    PatcherTiming timing;
    timing.sampleRate = 2000.0; // one sample is 0.5 ms: every case is exact in binary
    timing.blockLength = c.blockLength;
    const double engineTime = 250.0;
    // Samples convert to milliseconds at 0.5 each, so 2.5 samples becomes 1.25 ms after the 250 ms
    // engine time.
    const double eventTime = engineTime + c.samplesAfterEngineTime * 0.5;
    timing.update(eventTime, engineTime);
    EXPECT_EQ(timing.sampleOffset, c.expectedOffset) << c.what;
    EXPECT_EQ(timing.patcherTime, eventTime) << "the event time becomes the patcher time";
}

// -2.5 rounds to -3 before the clamp, so it lands on 0. An event 64 samples into a 64-sample block
// is past the last valid offset, 63. A zero-length block still yields offset 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatcherTimingOffset,
    ::testing::Values(OffsetCase{"at the block start", 0.0, 64, 0},
                      OffsetCase{"half a sample rounds away from zero", 2.5, 64, 3},
                      OffsetCase{"below half rounds down", 2.4, 64, 2},
                      OffsetCase{"before the engine time lands at 0", -3.0, 64, 0},
                      OffsetCase{"-2.5 rounds to -3, then clamps to 0", -2.5, 64, 0},
                      OffsetCase{"past the block end lands on the last sample", 100.0, 64, 63},
                      OffsetCase{"exactly the block length is past the end", 64.0, 64, 63},
                      OffsetCase{"an empty block has only offset 0", 5.0, 0, 0}));

// NaN maps to offset 0. ±1e300 clamp to the two ends of the 32-sample block, 0 and 31.
TEST(PatcherTiming, NanOrHugeTimesStayInsideBlock)
{
    PatcherTiming timing;
    timing.blockLength = 32;
    timing.update(std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_EQ(timing.sampleOffset, 0) << "a NaN time must not become an arbitrary offset";
    timing.update(1e300, 0.0);
    EXPECT_EQ(timing.sampleOffset, 31);
    timing.update(-1e300, 0.0);
    EXPECT_EQ(timing.sampleOffset, 0);
}

TEST(PatcherTiming, AdoptReportsChangesOnly)
{
    PatcherTiming timing;
    EXPECT_TRUE(timing.adopt(44100.0, 512)) << "the first preparation always sets up";
    EXPECT_EQ(timing.blockLength, 512u);
    EXPECT_FALSE(timing.adopt(44100.0, 512)) << "same rate and size is no change";
    EXPECT_TRUE(timing.adopt(48000.0, 512));
    EXPECT_EQ(timing.invSampleRate, 1.0 / 48000.0);
    // A smaller block also changes maxBlockLength, so it can shrink as well as grow.
    EXPECT_TRUE(timing.adopt(48000.0, 256)) << "a smaller block is a change too";
    EXPECT_EQ(timing.maxBlockLength, 256u);
}

} // namespace
