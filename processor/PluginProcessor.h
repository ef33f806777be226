#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "patch/MainPatcher.h"
#include "processor/ConverterColor.h"
#include "processor/CurrentPreset.h"
#include "processor/LevelSmoother.h"
#include "processor/ParameterAttributes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace PatchEngine
{
class CoreObject;
class MainPatcher;
} // namespace PatchEngine

// The host-facing audio processor: the host parameters bridged into the reverb patch, the
// converter colour around the patch while "lowcut" is on, level meters and the state block.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        private juce::AudioProcessorParameter::Listener,
                        private juce::Timer,
                        private juce::AsyncUpdater
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    // The host parameters, in the order hosts list them.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // The patch behind the processor, and whether the colour stages run at the next block.
    PatchEngine::CoreObject& getCore() noexcept { return *core; }
    bool isColorEnabled() const noexcept { return colorEnabled.load(std::memory_order_relaxed); }
    // Fixed seeds for the colour stages' noise, for reproducible output; before playback only.
    void seedColorStages(std::int64_t inputSeed, std::int64_t outputSeed) noexcept;

    // The editor's size as saved with the state. Any thread: the saved tree is read and written
    // under one lock.
    juce::ValueTree copyEditorSize() const;
    void storeEditorSize(int width, int height);

    // Input samples beyond this magnitude (about +80 dBFS), and non-finite ones, are faults of
    // whatever feeds the plug-in, not signal: they become silence before anything else sees them.
    static constexpr float inputLimit = 1.0e4f;

    // The editor's gestures only, one transaction each (message thread). Host automation and
    // restored states never enter it; a restored state clears it. Bounded: at most about 300
    // gestures are kept.
    juce::UndoManager undoManager{3000, 30};
    juce::AudioProcessorValueTreeState parameterState;
    // The factory bank as the host's programs, and the preset the sound came from.
    CurrentPreset currentPreset{*this, parameterState};
    // Written by the audio thread, read by the editor's timers.
    LevelSmoother inputLevel;
    LevelSmoother outputLevel;

private:
    void readBackDecayReadout() noexcept;
    // What the patch's tail rule needs, from the present settings. Any thread.
    PatchEngine::MainPatcher::TailSettings tailSettings() const noexcept;
    void connectParametersToPatch();
    void makeHostValuesExact();
    void snapSwitchIfNeeded();
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void timerCallback() override;
    void handleAsyncUpdate() override;

    std::unique_ptr<PatchEngine::CoreObject> core;
    // The read-out's place in the patch's parameter list, found once (the list never changes);
    // past the end for a patch without it.
    std::uint64_t decayReadoutIndex = ~std::uint64_t(0);
    // Owned by the core's engine; kept for the per-block health check.
    PatchEngine::MainPatcher* patch = nullptr;
    // Blocks since the meters were last measured; each instance keeps its own cadence.
    int meterBlockCount = 0;
    // Serialises reading and writing the saved tree between the host's and the editor's threads.
    juce::CriticalSection stateLock;
    std::unordered_map<juce::String, std::uint64_t> patchIndexById;

public:
    // The patch's decay time in seconds, as last read back after a block.
    std::atomic<double> patchDecayReadout{0.0};
    // The decay time to show: the patch's read-out once the patch has produced one, and until
    // then the value it settles on at the present settings, so that an editor opened before
    // the first block shows the reverb time rather than nothing. Any thread.
    double decayReadout() const noexcept;

private:
    ConverterColor inputColor;
    ConverterColor outputColor;
    std::atomic<bool> colorEnabled{false};

    // Set by the audio thread once patchDecayReadout holds a read-out the patch produced.
    std::atomic<bool> decayMeasured{false};
    // The tail hosts were last told of, on the message thread.
    double announcedTailSeconds = 0.0;
    // The low-cut switch, and whether a host has set it between its two values (see
    // parameterValueChanged); the editor's undo history waiting to be cleared after a restore.
    juce::AudioParameterBool* lowCutSwitch = nullptr;
    std::atomic<bool> switchNeedsSnapping{false};
    // Snapped on the audio thread: the host still has to hear it from the message thread.
    std::atomic<bool> switchSnapUntold{false};
    std::atomic<bool> undoHistoryNeedsClearing{false};

    // The host values the tail and the settled read-out depend on, looked up once.
    const std::atomic<float>* sizeValue = nullptr;
    const std::atomic<float>* preDelayValue = nullptr;
    const std::atomic<float>* decayValue = nullptr;
    const std::atomic<float>* bassMultiplierValue = nullptr;
    const std::atomic<float>* freezeValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
