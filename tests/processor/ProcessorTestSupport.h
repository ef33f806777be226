/*
 * Helpers that act on a PluginProcessor as a host would: stateOf and restore save and reload its
 * state block, and ProcessorFixture builds prepared processors and sets or reads their parameters.
 * setHostValue, hostValue and patchValue all look parameters up by string id, so tests can compare
 * what the host holds with what reaches the patch engine.
 */
#pragma once

#include "engine/CoreObject.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

// The state block a host saves, and restoring one, as the host calls them.
inline juce::MemoryBlock stateOf(PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

inline void restore(PluginProcessor& processor, const juce::MemoryBlock& block)
{
    // The block's size is narrowed to int for the host call.
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// A processor as a host holds it: the message system running, buses chosen, prepared.
class ProcessorFixture : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // monoInput asks for one input and two output channels; passing prepare as false leaves the
    // processor unprepared.
    std::unique_ptr<PluginProcessor> makeProcessor(bool monoInput = false, bool prepare = true)
    {
        auto processor = std::make_unique<PluginProcessor>();
        if (monoInput)
        {
            const bool accepted = processor->setBusesLayout(
                {{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}});
            EXPECT_TRUE(accepted) << "mono in, stereo out was refused";
        }
        if (prepare)
        {
            // The rate and block size are set before prepareToPlay, with the same values it
            // receives.
            processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
            processor->prepareToPlay(sampleRate, blockSize);
        }
        return processor;
    }

    static void setHostValue(PluginProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameterState.getParameter(id);
        ASSERT_NE(parameter, nullptr) << "no host parameter " << id;
        // An unknown id ends only this helper through the ASSERT. The plain value is normalised
        // before the call, which also notifies listeners.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    static float hostValue(PluginProcessor& processor, const char* id)
    {
        return processor.parameterState.getRawParameterValue(id)->load();
    }

    static double patchValue(PluginProcessor& processor, const char* id)
    {
        auto& core = processor.getCore();
        const auto index = core.getParameterIndexForID(id);
        // A non-fatal check that the index is below the patch's parameter count.
        EXPECT_LT(index, static_cast<PatchEngine::ParameterIndex>(core.getNumParameters()))
            << "the patch has no parameter " << id;
        return core.getParameterValue(index);
    }

    // Deterministic test signal: a decaying chirp per channel.
    static void fillSignal(juce::AudioBuffer<float>& buffer, int startFrame, float gain = 0.3f)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // startFrame lets consecutive blocks continue one signal; the second 512-sample
                // block starts at t = 512/48000.
                const double t = (startFrame + i) / sampleRate;
                buffer.setSample(
                    ch, i,
                    gain * static_cast<float>(
                               std::sin(2.0 * M_PI * (220.0 + 300.0 * t) * t * (1.0 + 0.1 * ch)) *
                               std::exp(-2.0 * t)));
            }
    }

    // As a fixture member, it starts JUCE's message system before each test body and outlives the
    // processors the body creates.
    juce::ScopedJuceInitialiser_GUI juceSystem;
    juce::MidiBuffer midi;
};
