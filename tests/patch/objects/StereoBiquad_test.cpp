#include "patch/objects/StereoBiquad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace PatchEngine;

namespace
{

constexpr double sampleRate = 48000;
constexpr size_t blockSize = 64;

struct StageSetting
{
    FilterResponse response;
    double frequency, gain, q;
};

// Low cut, a peak, high cut and more, so that every stage shapes the signal.
const StageSetting settings[] = {{FilterResponse::highPass, 120, 0, 0.7},
                                 {FilterResponse::peaking, 2500, 6, 1.2},
                                 {FilterResponse::lowPass, 9000, 0, 0.7},
                                 {FilterResponse::peaking, 400, -4, 0.5},
                                 {FilterResponse::lowPass, 15000, 0, 2.0}};

struct Chain
{
    std::vector<std::unique_ptr<StereoBiquad>> stages;
    std::vector<StereoBiquad*> pointers;

    Chain(size_t count, bool cascaded)
    {
        for (size_t i = 0; i < count; ++i)
        {
            stages.push_back(std::make_unique<StereoBiquad>(settings[i].response));
            StereoBiquad& s = *stages.back();
            s.init();
            s.resize(blockSize);
            s.setup(true, blockSize);
            s.setCascaded(cascaded);
            pointers.push_back(&s);
        }
    }

    // One block through every stage; each stage's coefficients held for the block.
    void process(const double* inLeft, const double* inRight, double* outLeft, double* outRight)
    {
        std::vector<double> left(inLeft, inLeft + blockSize), right(inRight, inRight + blockSize);
        for (size_t i = 0; i < stages.size(); ++i)
        {
            const std::vector<double> frequency(blockSize, settings[i].frequency),
                gain(blockSize, settings[i].gain), q(blockSize, settings[i].q);
            const double* ins[] = {left.data(), right.data()};
            double* outs[] = {left.data(), right.data()};
            stages[i]->process(frequency.data(), gain.data(), q.data(), ins, outs, blockSize,
                               sampleRate, true);
        }
        std::memcpy(outLeft, left.data(), blockSize * sizeof(double));
        std::memcpy(outRight, right.data(), blockSize * sizeof(double));
    }
};

} // namespace

// The stages in one pass give the bits of each stage filtering the whole block in turn, for
// either channel, block after block, whatever the number of stages (beyond four they run in
// parts).
TEST(StereoBiquad, CascadeGivesTheBitsOfTheStagesOneAfterTheOther)
{
    std::mt19937 g(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (size_t count = 1; count <= std::size(settings); ++count)
    {
        Chain inTurn(count, false), inOnePass(count, true);
        for (int block = 0; block < 3; ++block)
        {
            std::vector<double> inLeft(blockSize), inRight(blockSize);
            for (size_t j = 0; j < blockSize; ++j)
            {
                inLeft[j] = noise(g);
                inRight[j] = block == 1 ? 0.0 : noise(g); // one channel silent for a block
            }
            std::vector<double> expectedLeft(blockSize), expectedRight(blockSize);
            inTurn.process(inLeft.data(), inRight.data(), expectedLeft.data(),
                           expectedRight.data());

            // The cascaded stages only compute their coefficients in process().
            std::vector<double> scratchLeft(blockSize), scratchRight(blockSize);
            inOnePass.process(inLeft.data(), inRight.data(), scratchLeft.data(),
                              scratchRight.data());
            EXPECT_EQ(scratchLeft, inLeft) << count << " stages";
            std::vector<double> left(blockSize), right(blockSize);
            StereoBiquad::filterCascade(inOnePass.pointers.data(), count, inLeft.data(),
                                        inRight.data(), left.data(), right.data(), blockSize);
            EXPECT_EQ(0, std::memcmp(left.data(), expectedLeft.data(), blockSize * sizeof(double)))
                << count << " stages, block " << block << ", left";
            EXPECT_EQ(0,
                      std::memcmp(right.data(), expectedRight.data(), blockSize * sizeof(double)))
                << count << " stages, block " << block << ", right";
        }
    }
}
