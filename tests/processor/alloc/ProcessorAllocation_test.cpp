// The audio path of the processor makes no heap allocation once the block length is settled:
// meters, colour stages, the mono copy and the decay read-out included. Every heap allocation of
// this program is counted.
#include "processor/PluginProcessor.h"

#include "tests/support/CountingAllocator.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Case
{
    const char* name;
    bool monoInput;
    bool lowcut;
};
} // namespace

TEST(ProcessorNoAllocation, BlocksOfTheSameLengthDoNotAllocate)
{
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    const Case cases[] = {
        {"stereo, lowcut off", false, false},
        {"stereo, lowcut on", false, true},
        {"mono, lowcut on", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PluginProcessor processor;
        if (c.monoInput)
        {
            ASSERT_TRUE(processor.setBusesLayout(
                {{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}}));
        }
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        auto* lowcut = processor.parameterState.getParameter("lowcut");
        lowcut->setValueNotifyingHost(c.lowcut ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        auto fill = [&](int block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(
                        ch, i,
                        0.3f * std::sin(0.05f * static_cast<float>(block * blockSize + i + ch)));
        };
        fill(0);
        processor.processBlock(buffer, midi); // warm-up

        // More than 30 blocks, so the meters are measured on at least one of them.
        for (int block = 1; block <= 70; ++block)
        {
            fill(block);
            const long before = TestSupport::heapAllocations();
            processor.processBlock(buffer, midi);
            ASSERT_EQ(TestSupport::heapAllocations() - before, 0)
                << "block " << block << " allocated";
        }
        EXPECT_GT(processor.inputLevel.getTargetValue(), 0.0f) << "no block was metered";
    }
}
