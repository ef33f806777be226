// The processor as a host drives it: an audio thread renders while a host thread automates
// parameters, chooses programs and saves and restores the state, and the message thread polls the
// meters, the decay read-out and the preset's name, and loads presets as the editor does. Under
// ThreadSanitizer every unsynchronised access between them is reported.
#include "processor/FactoryBank.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocks = 600;
} // namespace

TEST(ProcessorConcurrency, RenderingAutomationStateAndPollingAtOnce)
{
    const juce::ScopedJuceInitialiser_GUI juceSystem;
    PluginProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    std::atomic<bool> done{false};
    std::atomic<int> saves{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(
                            ch, i, 0.3f * std::sin(0.03f * static_cast<float>(b * blockSize + i)));
                processor.processBlock(buffer, midi);
            }
            done = true;
        });

    std::thread host(
        [&]
        {
            const auto& parameters = processor.getParameters();
            juce::MemoryBlock state;
            for (int n = 0; !done.load(); ++n)
            {
                // lowcut included: it switches the colour stages the audio thread runs.
                auto* p = parameters[n % parameters.size()];
                p->beginChangeGesture();
                p->setValueNotifyingHost(static_cast<float>((n * 37) % 101) / 100.0f);
                p->endChangeGesture();
                if (n % 50 == 0)
                {
                    state.reset();
                    processor.getStateInformation(state);
                    ++saves;
                }
                if (n % 500 == 250)
                    processor.setStateInformation(state.getData(),
                                                  static_cast<int>(state.getSize()));
                if (n % 200 == 100)
                    processor.setCurrentProgram((n / 200) % processor.getNumPrograms());
                std::this_thread::yield();
            }
        });

    // This thread is the message thread: the editor's timers poll and store the window size, and
    // the tree state's timer flushes parameter values into the tree (copyState does the same).
    float levels = 0.0f;
    double decay = 0.0;
    int changedMarks = 0;
    const auto& bank = FactoryBank::presets();
    for (int i = 0; !done.load(); ++i)
    {
        levels += processor.inputLevel.getCurrentValue() + processor.outputLevel.getCurrentValue();
        decay += processor.patchDecayReadout.load(std::memory_order_relaxed);
        changedMarks += processor.currentPreset.status().changed ? 1 : 0;
        if (i % 20 == 10)
        {
            const auto program = static_cast<std::size_t>(i / 20) % bank.size();
            processor.currentPreset.load(bank[program], static_cast<int>(program), {},
                                         &processor.undoManager);
        }
        processor.storeEditorSize(640 + i % 50, 280);
        processor.parameterState.copyState();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    audio.join();
    host.join();

    EXPECT_GT(saves.load(), 0) << "the host thread never saved";
    EXPECT_TRUE(std::isfinite(levels) && std::isfinite(decay));
    EXPECT_GT(changedMarks, 0) << "the automation never changed the sound of a preset";
    EXPECT_GT(processor.outputLevel.getTargetValue(), 0.0f) << "the meters never moved";
}
