// The defaults the interface classes give every patcher, and the empty patcher.

#include "tests/engine/TestPatcher.h"

#include "engine/NullPatcher.h"
#include "engine/state/PatcherStateDummy.h"

#include <gtest/gtest.h>

namespace PatchEngine::Testing
{
namespace
{

// Each check goes through an interface default rather than the patcher's own plain-value code: for
// rt60 with range 0..100, a normalised 0.125 stores 12.5 and reads back as 0.125.
TEST(CoreInterface, DefaultsRouteThroughTheAbstractOperations)
{
    TestPatcher patcher; // "mix" 0..1 at 0.5, "rt60" 0..100
    EXPECT_DOUBLE_EQ(patcher.getParameterNormalized(mix), 0.5);
    for (double v : {0.0, 0.125, 0.5, 1.0})
    {
        patcher.setParameterValueNormalized(rt60, v, 0);
        EXPECT_DOUBLE_EQ(patcher.getParameterValue(rt60), 100 * v) << "normalised value " << v;
        EXPECT_DOUBLE_EQ(patcher.getParameterNormalized(rt60), v) << "normalised value " << v;
    }
    // With a null voice, the poly setter and getter must round-trip the value on index 0.
    patcher.setPolyParameterValue(nullptr, 0, 1.75, 0);
    EXPECT_DOUBLE_EQ(patcher.getPolyParameterValue(nullptr, 0), 1.75);

    PatcherStateDummy state;
    // The cast selects the interface's overload taking a state; the recorded call kinds show it
    // ended in the no-argument initialize.
    static_cast<PatcherInterface&>(patcher).initialize(state);
    EXPECT_EQ(patcher.kinds(), (std::vector<std::string>{"initialize"}))
        << "initialize(state) must fall back to initialize()";
    for (Index i : {0u, 7u})
    {
        // Indices 0 and 7 get the same record: an empty tag and message type 2.
        EXPECT_STREQ(patcher.getMessageInfo(i).tag, "");
        EXPECT_EQ(patcher.getMessageInfo(i).messageType, 2);
    }
}

TEST(CoreInterface, NullPatcherIsEmptyAndSilent)
{
    NullPatcher patcher;
    ParameterInfo info;
    info.min = -3;
    patcher.getParameterInfo(0, &info);
    EXPECT_EQ(info.min, -3) << "the record must be left untouched";
    // The empty patcher returns values unconstrained, reports two output channels and has no data
    // ref at 0.
    EXPECT_EQ(patcher.constrainParameterValue(0, 12), 12);
    EXPECT_EQ(patcher.getNumOutputChannels(), 2u);
    EXPECT_EQ(patcher.getDataRef(0), nullptr);

    patcher.prepareToProcess(96000, 256, false);
    EXPECT_EQ(patcher.getSampleRate(), 96000);
    EXPECT_EQ(patcher.getMaxBlockSize(), 256u);

    std::vector<double> a(8, 1), b(8, 1);
    // The null channel between two real ones must be skipped while both real ones are zeroed; the
    // second call passes no channel array at all and must simply return.
    double* outputs[3] = {a.data(), nullptr, b.data()};
    patcher.process(nullptr, 0, outputs, 3, 8);
    EXPECT_EQ(a, std::vector<double>(8, 0));
    EXPECT_EQ(b, std::vector<double>(8, 0));
    patcher.process(nullptr, 0, nullptr, 2, 8);
}

} // namespace
} // namespace PatchEngine::Testing
