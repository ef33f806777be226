/*
 * Checks that each subpatcher, once prepared, can render blocks and take new targets without
 * allocating from the heap. The shared helper builds one patcher of the given type and prepares it
 * for 256-frame blocks at 48 kHz. It then counts allocations over twelve blocks while a lambda for
 * that type sends new targets. Each type must give a count of zero, and the streamed name shows
 * which object failed.
 */
#include "patch/subpatchers/CutFilters.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/MixStage.h"
#include "patch/subpatchers/OutputLevel.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PatchEngine;

namespace
{

// Prepares, then sends targets and renders blocks (ramps start, glide, are cut and complete):
// none of it may allocate once prepared.
template <typename P, typename Deliver>
long allocationsWhileRendering(Deliver deliver, size_t inputs = 2)
{
    P patcher;
    patcher.initialize();
    patcher.prepareToProcess(48000.0, 256, false);
    // Every input channel is a constant 0.25. All buffers are built before the count starts, so
    // their own allocations are not counted.
    std::vector<std::vector<double>> in(inputs, std::vector<double>(256, 0.25));
    std::vector<double> l(256), r(256);
    std::vector<const double*> ins;
    for (auto& c : in)
        ins.push_back(c.data());
    double* outs[2] = {l.data(), r.data()};

    const long before = TestSupport::heapAllocations();
    for (int block = 0; block < 12; ++block)
    {
        // Targets arrive on blocks 0, 3, 6 and 9. That makes four deliveries, each followed by
        // three renders at the new target.
        if (block % 3 == 0)
            deliver(patcher, block);
        patcher.process(ins.data(), ins.size(), outs, 2, 256);
    }
    return TestSupport::heapAllocations() - before;
}

TEST(AllocationFree, RenderingAndTargetsDoNotAllocate)
{
    EXPECT_EQ(allocationsWhileRendering<OutputLevel>([](OutputLevel& p, int b)
                                                     { p.setLevel(b * 7.0 - 30.0); }),
              0)
        << "postq_Level~";
    EXPECT_EQ(
        allocationsWhileRendering<LowCut>([](LowCut& p, int b) { p.setCutoff(100.0 + b * 40.0); }),
        0)
        << "LowCut~";
    EXPECT_EQ(allocationsWhileRendering<HighCut>([](HighCut& p, int b)
                                                 { p.setCutoff(3000.0 + b * 400.0); }),
              0)
        << "HighCut~";
    EXPECT_EQ(allocationsWhileRendering<HighMid>(
                  [](HighMid& p, int b)
                  {
                      p.setFrequency(1000.0 + b * 300.0);
                      // The gain goes -6, -3, 0 and 3 over the four deliveries, so it passes
                      // through exactly zero on block 6.
                      p.setGain(b - 6.0);
                      p.setQ(0.5 + b * 0.2);
                  }),
              0)
        << "HighMid~";
    EXPECT_EQ(allocationsWhileRendering<InputLevel>([](InputLevel& p, int b)
                                                    { p.setLevel(50.0 - b * 5.0); }),
              0)
        << "preq_Level~";
    EXPECT_EQ(
        allocationsWhileRendering<InputLowCut>([](InputLowCut& p, int b) { p.setSwitch(b % 2); }),
        0)
        << "preq_LowCut~";
    // The mix stage takes five inputs and gets no targets, so only its rendering is counted.
    EXPECT_EQ(allocationsWhileRendering<MixStage>([](MixStage&, int) {}, 5), 0) << "Full_Mix~";
}

} // namespace
