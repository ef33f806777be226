#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/CoreObject.h"
#include "engine/maths/Maths.h"
#include "patch/MainPatcher.h"
#include "patch/ParameterTable.h"
#include "processor/FactoryBank.h"
#include "processor/HostParameters.h"
#include "processor/StateBlockValidator.h"

#include <algorithm>
#include <cmath>

namespace Maths = PatchEngine::Maths;

namespace
{
const juce::Identifier editorType("editor");
const juce::Identifier widthProperty("width");
const juce::Identifier heightProperty("height");
const juce::Identifier paramType("PARAM");
const juce::Identifier idProperty("id");
const juce::Identifier valueProperty("value");
constexpr int defaultEditorWidth = 640;
constexpr int defaultEditorHeight = 280;
// Hosts are told of a new tail when it moves by more than this share or these seconds, whichever
// is larger: the read-out drifts while the size glides, and hosts need not hear of every step.
constexpr double tailChangeShare = 0.1;
constexpr double tailChangeSeconds = 0.25;
constexpr int tailPollMs = 250;
using P = PatchEngine::ParameterTable;
// The patch's decay read-out, and the switch that also turns the converter colour on.
const char* const decayReadoutId = P::row(P::decayReadout).id;
const char* const lowCutSwitchId = P::row(P::lowCutSwitch).id;

// The meters measure one block in this many.
constexpr int blocksPerMeterReading = 30;

// The largest channel RMS. Squares in single precision, sums in double.
float bufferLevel(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() == 0 || numSamples <= 0 || buffer.hasBeenCleared())
        return 0.0f;
    float level = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* samples = buffer.getReadPointer(ch);
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const float square = samples[i] * samples[i];
            sum += square;
        }
        level = std::max(level, static_cast<float>(std::sqrt(sum / numSamples)));
    }
    return level;
}

// A NaN, an infinity or a sample no real signal reaches becomes silence. Clamping instead would
// feed the reverb an impulse of 80 dB over full scale, ringing at full scale for seconds; and a
// huge finite sample overflows the colour stages' single-precision filters to NaN.
void silenceFaultySamples(juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    if (buffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* samples = buffer.getWritePointer(ch);
        for (int i = 0; i < numSamples; ++i)
            if (!(std::abs(samples[i]) <= PluginProcessor::inputLimit))
                samples[i] = 0.0f;
    }
}

// Runs a colour stage and checks its output like the input. Its filter states are checked once per
// block: a NaN there would silence the stage for good, so it is cleared.
void runColorStage(ConverterColor& stage, juce::AudioBuffer<float>& buffer, int numSamples)
{
    const float drive = stage.getDrive();
    const float tanhDrive = Maths::tanh(drive);
    const int channels = std::min(buffer.getNumChannels(), ConverterColor::numChannels);
    stage.process(buffer.getArrayOfWritePointers(), channels, numSamples, drive, tanhDrive);
    if (!stage.stateIsFinite())
        stage.reset();
    silenceFaultySamples(buffer, channels, numSamples);
}

// A restored value that is not a finite number keeps the parameter where it is.
void keepCurrentWhereNotFinite(juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (auto child : tree)
    {
        if (!child.hasType(paramType))
            continue;
        const double value = child.getProperty(valueProperty);
        if (std::isfinite(value))
            continue;
        if (auto* parameter = state.getParameter(child.getProperty(idProperty).toString()))
            child.setProperty(valueProperty, parameter->convertFrom0to1(parameter->getValue()),
                              nullptr);
        else
            child.removeProperty(valueProperty, nullptr);
    }
}
// A parameter the state does not hold takes its default: a state saved before the parameter
// existed restores the sound it was saved with. (Every state a release has saved holds every
// parameter that release had.)
void addDefaultsWhereMissing(juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || tree.getChildWithProperty(idProperty, ranged->paramID).isValid())
            continue;
        juce::ValueTree child(paramType);
        child.setProperty(idProperty, ranged->paramID, nullptr);
        child.setProperty(valueProperty, ranged->convertFrom0to1(ranged->getDefaultValue()),
                          nullptr);
        tree.appendChild(child, nullptr);
    }
}
} // namespace

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      // No undo manager for the tree: it would record every flush of host automation.
      parameterState(*this, nullptr, juce::Identifier("Parameters"), createParameterLayout()),
      patch(new PatchEngine::MainPatcher())
{
    core = std::make_unique<PatchEngine::CoreObject>(
        PatchEngine::UniquePtr<PatchEngine::PatcherInterface>(patch));
    decayReadoutIndex = core->getParameterIndexForID(decayReadoutId);
    sizeValue = parameterState.getRawParameterValue(P::row(P::size).id);
    preDelayValue = parameterState.getRawParameterValue(P::row(P::preDelay).id);
    decayValue = parameterState.getRawParameterValue(P::row(P::decay).id);
    bassMultiplierValue = parameterState.getRawParameterValue(P::row(P::bassMultiplier).id);
    freezeValue = parameterState.getRawParameterValue(P::row(P::freeze).id);
    connectParametersToPatch();
    lowCutSwitch =
        dynamic_cast<juce::AudioParameterBool*>(parameterState.getParameter(lowCutSwitchId));
    if (lowCutSwitch != nullptr)
        lowCutSwitch->addListener(this);
    // Hosts read the tail when they activate the plug-in, before any block: it follows from the
    // settings alone, so it is right from here on.
    announcedTailSeconds = getTailLengthSeconds();
    // A processor made without a message loop (the offline renderer) has no host to tell.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(tailPollMs);
}

PluginProcessor::~PluginProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    if (lowCutSwitch != nullptr)
        lowCutSwitch->removeListener(this);
    // The listeners must not reach a core that is already gone.
    for (const auto& entry : patchIndexById)
        parameterState.removeParameterListener(entry.first, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return createHostParameterLayout();
}

void PluginProcessor::connectParametersToPatch()
{
    const auto count = static_cast<std::uint64_t>(core->getNumParameters());
    for (std::uint64_t i = 0; i < count; ++i)
    {
        PatchEngine::ParameterInfo info;
        core->getParameterInfo(i, &info);
        if (!info.visible)
            continue;
        const juce::String id(core->getParameterId(i));
        // A patch parameter without a host parameter of the same identifier stays at its own
        // value: there is nothing to connect it to.
        auto* value = parameterState.getRawParameterValue(id);
        if (value == nullptr)
            continue;
        patchIndexById[id] = i;
        parameterState.addParameterListener(id, this);
        core->setParameterValue(i, static_cast<double>(value->load()), 0);
    }
}

const juce::String PluginProcessor::getName() const
{
    return "Lumasil";
}

void PluginProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    core->prepareToProcess(sampleRate, static_cast<PatchEngine::Index>(samplesPerBlock), false);
    inputColor.prepare(sampleRate, ConverterColor::inputSettings());
    outputColor.prepare(sampleRate, ConverterColor::outputSettings());
    readBackDecayReadout();
    inputLevel.reset(sampleRate, 0.5);
    outputLevel.reset(sampleRate, 0.5);
    if (lowCutSwitch != nullptr)
        colorEnabled.store(lowCutSwitch->get(), std::memory_order_relaxed);
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Long silent tails would otherwise run into denormals and slow the CPU.
    juce::ScopedNoDenormals noDenormals;
    // The reverb makes no MIDI. Left in the buffer, a host's notes would come back out of the
    // plug-in (the LV2 wrapper writes whatever the buffer holds to its output port).
    midi.clear();

    snapSwitchIfNeeded();

    const int n = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear(ch, 0, n);
    // An empty block (some hosts send them to flush parameters) must not count towards the
    // meter cadence: measured, it would read as silence and drop the meters to zero. The patch
    // always renders two channels; the accepted layouts guarantee a buffer that has them.
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;
    silenceFaultySamples(buffer, std::min(ins, buffer.getNumChannels()), n);

    const bool metered = ++meterBlockCount >= blocksPerMeterReading;
    if (metered)
    {
        meterBlockCount = 0;
        inputLevel.setTargetValue(bufferLevel(buffer, n));
    }

    if (ins == 1 && outs == 2 && n > 0)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);

    const bool color = colorEnabled.load(std::memory_order_relaxed);
    if (color)
        runColorStage(inputColor, buffer, n);

    core->process(buffer.getArrayOfReadPointers(), 2, buffer.getArrayOfWritePointers(), 2,
                  static_cast<PatchEngine::Index>(n));

    // Checked once per block. A NaN or an infinity that got into the patch would hold it at
    // silence or full scale for good: its state is cleared, and this block, already spoilt, goes
    // out silent.
    if (!patch->signalStateIsFinite())
    {
        patch->clearSignalState();
        for (int ch = 0; ch < 2; ++ch)
            buffer.clear(ch, 0, n);
    }

    if (color)
        runColorStage(outputColor, buffer, n);

    if (metered)
        outputLevel.setTargetValue(bufferLevel(buffer, n));

    readBackDecayReadout();
    inputLevel.skip(n);
    outputLevel.skip(n);
}

void PluginProcessor::readBackDecayReadout() noexcept
{
    // A patch without the read-out keeps the last value rather than reading past its list.
    if (decayReadoutIndex >= static_cast<std::uint64_t>(core->getNumParameters()))
        return;
    patchDecayReadout.store(core->getParameterValue(decayReadoutIndex), std::memory_order_relaxed);
    if (patch->hasDecayReadout())
        decayMeasured.store(true, std::memory_order_release);
}

double PluginProcessor::decayReadout() const noexcept
{
    if (decayMeasured.load(std::memory_order_acquire))
        return patchDecayReadout.load(std::memory_order_relaxed);
    const auto settings = tailSettings();
    return settings.frozen ? P::decayReadoutMaximum : settings.decayReadout;
}

PatchEngine::MainPatcher::TailSettings PluginProcessor::tailSettings() const noexcept
{
    // Missing values (a layout without them) err on the long side.
    const double size = sizeValue != nullptr ? sizeValue->load() : 100.0f;
    PatchEngine::MainPatcher::TailSettings settings;
    settings.preDelayMs = preDelayValue != nullptr ? preDelayValue->load() : 0.0f;
    settings.decay = decayValue != nullptr ? decayValue->load() : 100.0f;
    settings.bassMultiplier = bassMultiplierValue != nullptr ? bassMultiplierValue->load() : 2.0f;
    settings.frozen = freezeValue != nullptr && freezeValue->load() != 0.0f;
    // The read-out the patch settles on, not the one it shows now: that one rises from 0 while
    // the tank's size glides in after start-up, and exists only after the first block.
    settings.decayReadout = PatchEngine::MainPatcher::settledDecayReadout(size, settings.decay);
    return settings;
}

void PluginProcessor::timerCallback()
{
    if (switchSnapUntold.exchange(false) && lowCutSwitch != nullptr)
        lowCutSwitch->setValueNotifyingHost(lowCutSwitch->get() ? 1.0f : 0.0f);

    const double tail = getTailLengthSeconds();
    // Infinite while frozen: told as it begins and as it ends, not on every tick between.
    if (std::isinf(tail) == std::isinf(announcedTailSeconds))
    {
        if (std::isinf(tail))
            return;
        const double threshold =
            std::max(tailChangeSeconds, tailChangeShare * announcedTailSeconds);
        if (std::abs(tail - announcedTailSeconds) <= threshold)
            return;
    }
    announcedTailSeconds = tail;
    // JUCE 7 has no flag of its own for the tail: hosts re-read it with the latency.
    updateHostDisplay(ChangeDetails().withLatencyChanged(true));
}

void PluginProcessor::seedColorStages(std::int64_t inputSeed, std::int64_t outputSeed) noexcept
{
    inputColor.setSeed(inputSeed);
    outputColor.setSeed(outputSeed);
}

double PluginProcessor::getTailLengthSeconds() const
{
    return PatchEngine::MainPatcher::tailSeconds(tailSettings());
}

bool PluginProcessor::acceptsMidi() const
{
    return false;
}

bool PluginProcessor::producesMidi() const
{
    return false;
}

bool PluginProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor(*this);
}

bool PluginProcessor::hasEditor() const
{
    return true;
}

int PluginProcessor::getNumPrograms()
{
    return static_cast<int>(FactoryBank::presets().size());
}

int PluginProcessor::getCurrentProgram()
{
    return currentPreset.program();
}

void PluginProcessor::setCurrentProgram(int index)
{
    currentPreset.loadProgram(index);
}

const juce::String PluginProcessor::getProgramName(int index)
{
    const auto& bank = FactoryBank::presets();
    if (index < 0 || index >= static_cast<int>(bank.size()))
        return {};
    return bank[static_cast<std::size_t>(index)].name;
}

void PluginProcessor::changeProgramName(int, const juce::String&) {}

juce::ValueTree PluginProcessor::copyEditorSize() const
{
    const juce::ScopedLock lock(stateLock);
    return parameterState.state.getChildWithName(editorType).createCopy();
}

void PluginProcessor::storeEditorSize(int width, int height)
{
    const juce::ScopedLock lock(stateLock);
    auto editor = parameterState.state.getOrCreateChildWithName(editorType, nullptr);
    editor.setProperty(widthProperty, width, nullptr);
    editor.setProperty(heightProperty, height, nullptr);
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Hosts save from any thread. Everything is read from one copy, made under the tree state's
    // lock after the parameters were brought up to date, so a change made before the call is in
    // it; the live tree is never touched from here.
    juce::ValueTree saved;
    {
        const juce::ScopedLock lock(stateLock);
        saved = parameterState.copyState();
    }
    const auto editor = saved.getChildWithName(editorType);
    saved.appendChild(currentPreset.toState(), nullptr);

    juce::MemoryOutputStream stream(destData, true);
    saved.writeToStream(stream);
    stream.writeInt(static_cast<int>(editor.getProperty(widthProperty, defaultEditorWidth)));
    stream.writeInt(static_cast<int>(editor.getProperty(heightProperty, defaultEditorHeight)));
    stream.flush();
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto size = static_cast<std::size_t>(sizeInBytes);
    if (!StateBlockValidator::treeLength(data, size))
        return;

    juce::MemoryInputStream stream(data, size, false);
    auto tree = juce::ValueTree::readFromStream(stream);
    if (!tree.isValid())
        return;
    keepCurrentWhereNotFinite(tree, parameterState);
    addDefaultsWhereMissing(tree, parameterState);
    // The preset's record is the processor's, not the tree state's: taken out before the swap.
    const auto presetRecord = tree.getChildWithName(CurrentPreset::stateType);
    for (auto child = presetRecord; child.isValid();
         child = tree.getChildWithName(CurrentPreset::stateType))
        tree.removeChild(child, nullptr);
    // A missing or short size pair reads as 0; the editor treats that as absent.
    const int width = stream.getNumBytesRemaining() >= 4 ? stream.readInt() : 0;
    const int height = stream.getNumBytesRemaining() >= 4 ? stream.readInt() : 0;
    {
        const juce::ScopedLock lock(stateLock);
        parameterState.replaceState(tree);
        auto editor = parameterState.state.getOrCreateChildWithName(editorType, nullptr);
        editor.setProperty(widthProperty, width, nullptr);
        editor.setProperty(heightProperty, height, nullptr);
    }
    makeHostValuesExact();
    currentPreset.restore(presetRecord);

    // The editor's history refers to the state before: undoing into it would mix two states.
    // The undo manager belongs to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        undoHistoryNeedsClearing.store(false);
        undoManager.clearUndoHistory();
    }
    else
    {
        undoHistoryNeedsClearing.store(true);
        triggerAsyncUpdate();
    }
}

void PluginProcessor::handleAsyncUpdate()
{
    if (undoHistoryNeedsClearing.exchange(false))
        undoManager.clearUndoHistory();
    snapSwitchIfNeeded();
}

// A host may set the switch anywhere between its two values (a validator sets 0.48). It acts as
// off or on, and the host is told which at once: what the host reads back and saves is then what
// the plug-in does. Set from the message thread, the switch snaps as soon as the host's call has
// returned (the VST3 wrapper passes on no change made inside the host's own call). Set from
// another thread, it snaps at the start of the next block, which VST3 hosts hear among the
// block's output changes, and the message thread tells it once more at its next timer tick.
void PluginProcessor::parameterValueChanged(int, float newValue)
{
    if (newValue == 0.0f || newValue == 1.0f)
        return;
    switchNeedsSnapping.store(true);
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void PluginProcessor::snapSwitchIfNeeded()
{
    if (lowCutSwitch == nullptr || !switchNeedsSnapping.exchange(false))
        return;
    juce::AudioProcessorParameter& parameter = *lowCutSwitch;
    const float snapped = lowCutSwitch->get() ? 1.0f : 0.0f;
    if (parameter.getValue() != snapped)
        parameter.setValueNotifyingHost(snapped);
    if (!juce::MessageManager::existsAndIsCurrentThread())
        switchSnapUntold.store(true);
}

void PluginProcessor::makeHostValuesExact()
{
    // The tree state skips a restored value equal to its own rounded copy, so a host value off
    // the parameter's steps stays where the host put it (a switch at 0.48 reads as off and is
    // not moved to 0 by restoring an off). Hosts read the normalised value: make it the saved one.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto* saved = parameterState.getRawParameterValue(ranged->paramID);
        if (saved == nullptr)
            continue;
        const float exact = ranged->convertTo0to1(saved->load());
        if (ranged->getValue() != exact)
            ranged->setValueNotifyingHost(exact);
    }
}

bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& input = layouts.getMainInputChannelSet();
    const auto& output = layouts.getMainOutputChannelSet();
    if (input.isDisabled() || output.isDisabled())
        return false;
    if (output != juce::AudioChannelSet::stereo())
        return false;
    return input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

void PluginProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    const auto entry = patchIndexById.find(parameterID);
    if (entry == patchIndexById.end())
        return;
    core->setParameterValue(entry->second, static_cast<double>(newValue), 0);
    if (parameterID == lowCutSwitchId)
        colorEnabled.store(newValue > 0.5f, std::memory_order_relaxed);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
