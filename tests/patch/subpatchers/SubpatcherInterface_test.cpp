/*
 * Checks each subpatcher against the plain PatcherInterface contract through one table of cases.
 * Each case holds a factory, the input channel count, the named objects with their fixed message
 * tags, and whether the subpatcher writes its outlets. The tests cover tag lookup, the stub
 * parameter answers and channel counts, the rate before and after preparation, and rendering with
 * missing input and output channels.
 */
#include "patch/subpatchers/CutFilters.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/MixStage.h"
#include "patch/subpatchers/OutputLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace PatchEngine;

namespace
{

struct Named
{
    const char* text;
    MessageTag id;
};

// Describes one subpatcher under test; objects lists every name its tag table must resolve, and
// rendersOutlets chooses whether silence or an untouched sentinel is expected in the outlet.
struct SubpatcherCase
{
    const char* name;
    // Returns a new object; each test takes ownership of it in a UniquePtr.
    std::function<PatcherInterface*()> create;
    Index inputChannels;
    std::vector<Named> objects;
    // The level and mix stages only compute their gains and weights: the signal chain applies
    // them (SignalFlow.cpp), and their outlets are left alone.
    bool rendersOutlets = true;
};

const SubpatcherCase cases[] = {
    {"Full_Mix~", [] { return new MixStage; }, 5, {}, false},
    {"postq_Level~",
     [] { return new OutputLevel; },
     2,
     {{"postq_Level~/number_obj-5", 740477520u},
      {"postq_Level~/number_obj-7", 740477522u},
      {"postq_Level~/number_obj-14", 2799421672u}},
     false},
    {"LowCut~", [] { return new LowCut; }, 2, {{"LowCut~/number_obj-37", 333740273u}}},
    {"HighCut~", [] { return new HighCut; }, 2, {{"HighCut~/number_obj-37", 3216830271u}}},
    {"HighMid~",
     [] { return new HighMid; },
     2,
     {{"HighMid~/number_obj-3", 854159870u},
      {"HighMid~/number_obj-4", 854159871u},
      {"HighMid~/number_obj-7", 854159874u},
      {"HighMid~/number_obj-18", 4184804668u}}},
    {"preq_Level~",
     [] { return new InputLevel; },
     2,
     {{"preq_Level~/number_obj-5", 2864039533u},
      {"preq_Level~/number_obj-7", 2864039535u},
      {"preq_Level~/number_obj-14", 3374633995u}},
     false},
    {"preq_LowCut~",
     [] { return new InputLowCut; },
     2,
     {{"preq_LowCut~/number_obj-37", 818959008u}, {"preq_LowCut~/toggle_obj-42", 977778159u}}},
};

TEST(SubpatcherInterface, TagTablesKnowExactlyTheirObjects)
{
    // Every non-empty tag table must also resolve these tags to these words, beside its own
    // objects.
    const Named common[] = {{"setup", 401812605u},
                            {"valin", 631277446u},
                            {"format", 927111127u},
                            {"valout", 3439507757u}};
    for (const SubpatcherCase& c : cases)
    {
        UniquePtr<PatcherInterface> p(c.create());
        p->initialize();
        for (const Named& n : c.objects)
        {
            ASSERT_NE(p->resolveTag(n.id), nullptr) << c.name << " does not know " << n.text;
            EXPECT_EQ(std::string(p->resolveTag(n.id)), n.text) << c.name;
        }
        for (const Named& n : common)
        {
            const char* text = p->resolveTag(n.id);
            // Full_Mix~ lists no objects, so it must resolve none of these tags either.
            if (c.objects.empty())
            {
                EXPECT_EQ(text, nullptr) << c.name << " has an empty tag table";
            }
            else
            {
                ASSERT_NE(text, nullptr) << c.name << " does not know " << n.text;
                EXPECT_EQ(std::string(text), n.text) << c.name;
            }
        }
        // A tag that is in no table must give nullptr rather than a name.
        EXPECT_EQ(p->resolveTag(12345u), nullptr) << c.name << " resolves an unknown tag";
    }
}

TEST(SubpatcherInterface, FixedAnswers)
{
    for (const SubpatcherCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        UniquePtr<PatcherInterface> p(c.create());
        p->initialize();
        EXPECT_EQ(p->getNumParameters(), 0u);
        // Parameter lookups answer "bogus" whatever the index, matching the count of 0 checked
        // above.
        EXPECT_EQ(std::string(p->getParameterName(0)), "bogus");
        EXPECT_EQ(std::string(p->getParameterId(7)), "bogus");
        EXPECT_EQ(p->getParameterValue(0), 0.0);
        // Conversion to normalised form and constraining both pass values through, while
        // conversion from normalised form clamps to [0, 1]: 3.5 gives 1 and -0.5 gives 0.
        EXPECT_EQ(p->convertToNormalizedParameterValue(0, 3.5), 3.5);
        EXPECT_EQ(p->constrainParameterValue(0, -3.5), -3.5);
        EXPECT_EQ(p->convertFromNormalizedParameterValue(0, 3.5), 1.0);
        EXPECT_EQ(p->convertFromNormalizedParameterValue(0, -0.5), 0.0);
        EXPECT_EQ(p->getNumInputChannels(), c.inputChannels);
        EXPECT_EQ(p->getNumOutputChannels(), 2u);
        EXPECT_EQ(p->getNumMidiInputPorts(), 0u);
        EXPECT_EQ(p->getNumDataRefs(), 0u);
        EXPECT_EQ(p->getDataRef(0), nullptr);
        EXPECT_FALSE(p->hasFixedVectorSize());
        EXPECT_EQ(p->getSampleRate(), 44100.0) << "the rate before any preparation";

        // After preparation the object reports the new rate and the new block size.
        p->prepareToProcess(96000.0, 256, false);
        EXPECT_EQ(p->getSampleRate(), 96000.0);
        EXPECT_EQ(p->getMaxBlockSize(), 256u);
    }
}

// Every subpatcher must render with missing channels: silence in, silence out where it renders its
// outlets, and nothing written where there is no outlet.
TEST(SubpatcherInterface, MissingChannelsReadSilenceAndAreNotWritten)
{
    for (const SubpatcherCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        UniquePtr<PatcherInterface> p(c.create());
        p->initialize();
        p->prepareToProcess(44100.0, 64, false);
        // Prefills the left outlet with the sentinel 7.0: an untouched buffer keeps it, and a
        // rendering stage overwrites it with 0; the right outlet is null.
        std::vector<double> left(64, 7.0);
        double* outs[2] = {left.data(), nullptr};
        // Passes no input channels at all, so each one must be treated as silence.
        p->process(nullptr, 0, outs, 2, 64);
        for (double v : left)
            ASSERT_EQ(v, c.rendersOutlets ? 0.0 : 7.0)
                << (c.rendersOutlets ? "silence in must give silence out"
                                     : "an outlet the signal chain fills was written");
        p->process(nullptr, 0, nullptr, 0, 64); // must not touch anything
    }
}

} // namespace
