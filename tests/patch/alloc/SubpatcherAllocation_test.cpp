#include "patch/subpatchers/Subpatcher_72.h"
#include "patch/subpatchers/Subpatcher_73.h"
#include "patch/subpatchers/Subpatcher_74.h"
#include "patch/subpatchers/Subpatcher_75.h"
#include "patch/subpatchers/Subpatcher_76.h"
#include "patch/subpatchers/Subpatcher_77.h"
#include "patch/subpatchers/Subpatcher_78.h"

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
    std::vector<std::vector<double>> in(inputs, std::vector<double>(256, 0.25));
    std::vector<double> l(256), r(256);
    std::vector<const double*> ins;
    for (auto& c : in)
        ins.push_back(c.data());
    double* outs[2] = {l.data(), r.data()};

    const long before = TestSupport::heapAllocations();
    for (int block = 0; block < 12; ++block)
    {
        if (block % 3 == 0)
            deliver(patcher, block);
        patcher.process(ins.data(), ins.size(), outs, 2, 256);
    }
    return TestSupport::heapAllocations() - before;
}

TEST(AllocationFree, RenderingAndTargetsDoNotAllocate)
{
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_73>([](Subpatcher_73& p, int b)
                                                       { p.in3_number_set(b * 7.0 - 30.0); }),
              0)
        << "postq_Level~";
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_74>([](Subpatcher_74& p, int b)
                                                       { p.in3_number_set(100.0 + b * 40.0); }),
              0)
        << "LowCut~";
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_75>([](Subpatcher_75& p, int b)
                                                       { p.in3_number_set(3000.0 + b * 400.0); }),
              0)
        << "HighCut~";
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_76>(
                  [](Subpatcher_76& p, int b)
                  {
                      p.in3_number_set(1000.0 + b * 300.0);
                      p.in4_number_set(b - 6.0);
                      p.in5_number_set(0.5 + b * 0.2);
                  }),
              0)
        << "HighMid~";
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_77>([](Subpatcher_77& p, int b)
                                                       { p.in3_number_set(50.0 - b * 5.0); }),
              0)
        << "preq_Level~";
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_78>([](Subpatcher_78& p, int b)
                                                       { p.in3_number_set(b % 2); }),
              0)
        << "preq_LowCut~";
    EXPECT_EQ(allocationsWhileRendering<Subpatcher_72>([](Subpatcher_72&, int) {}, 5), 0)
        << "Full_Mix~";
}

} // namespace
