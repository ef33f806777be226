// The audio path of the processor makes no heap allocation from the first block after preparation
// on, whatever the block lengths up to the prepared maximum, with automation running: meters,
// colour stages, the mono copy and the decay read-out included. Every heap allocation of this
// program is counted.
#include "processor/PluginProcessor.h"

#include "tests/support/CountingAllocator.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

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

TEST(ProcessorNoAllocation, BlocksOfAnyLengthDoNotAllocateFromTheFirstOn)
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
        const auto& parameters = processor.getParameters();

        // Hosts split blocks at loop and automation points: a fixed pseudo-random sequence of
        // lengths, with 1 and the maximum among them.
        juce::Random lengths(12345);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        long allocations = 0;
        int frame = 0;
        // More than 30 blocks, so the meters are measured on at least one of them.
        for (int block = 0; block < 200; ++block)
        {
            const int n = block == 3 ? 1 : block == 5 ? blockSize : 1 + lengths.nextInt(blockSize);
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i,
                                     0.3f * std::sin(0.05f * static_cast<float>(frame + i + ch)));
            frame += n;
            // Automation arrives between blocks; its queue's growth is the caller's.
            auto* p = parameters[1 + block % (parameters.size() - 1)];
            p->setValueNotifyingHost(static_cast<float>((block * 37) % 101) / 100.0f);

            const long before = TestSupport::heapAllocations();
            processor.processBlock(buffer, midi);
            const long made = TestSupport::heapAllocations() - before;
            allocations += made;
            ASSERT_EQ(made, 0) << "block " << block << " of " << n << " frames allocated";
        }
        EXPECT_GT(processor.inputLevel.getTargetValue(), 0.0f) << "no block was metered";
        std::cout << "[ allocations ] " << c.name << ": " << allocations << " in 200 blocks\n";
    }
}
