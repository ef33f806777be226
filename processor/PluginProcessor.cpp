#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/CoreObject.h"
#include "patch/MainPatcher.h"
#include "processor/StateBlockValidator.h"

#include <algorithm>
#include <cmath>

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
constexpr float parameterInterval = 0.01f;
const char* const rt60Id = "rt60_param";

// The meters are measured on one block in this many.
constexpr int meterCadence = 30;

std::unique_ptr<juce::AudioParameterFloat> floatParameter(const char* id, const char* name,
                                                          float start, float end, float skew,
                                                          float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, name,
        juce::NormalisableRange<float>(start, end, parameterInterval, skew), defaultValue);
}

std::unique_ptr<juce::AudioParameterFloat>
floatParameter(const char* id, const char* name, float start, float end, float skew,
               float defaultValue, const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, name,
        juce::NormalisableRange<float>(start, end, parameterInterval, skew), defaultValue,
        attributes);
}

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
    const float tanhDrive = std::tanh(drive);
    const int channels = std::min(buffer.getNumChannels(), ConverterColor::numChannels);
    for (int ch = 0; ch < channels; ++ch)
        stage.processChannel(buffer.getWritePointer(ch), numSamples, ch, drive, tanhDrive);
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
    connectParametersToPatch();
}

PluginProcessor::~PluginProcessor()
{
    cancelPendingUpdate();
    // The listeners must not reach a core that is already gone.
    for (const auto& entry : patchIndexById)
        parameterState.removeParameterListener(entry.first, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    namespace attr = ParameterAttributes;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"lowcut", 1}, "lowcut",
                                                          false));
    layout.add(floatParameter("low_cut", "low cut", 10.0f, 800.0f, 0.5f, 20.0f, attr::hz));
    layout.add(floatParameter("post_level", "out", -100.0f, 100.0f, 1.0f, 0.0f, attr::percent));
    layout.add(floatParameter("preq_level", "in", -100.0f, 100.0f, 1.0f, 0.0f, attr::percent));
    layout.add(floatParameter("r_Feedback", "decay", 0.0f, 100.0f, 0.5f, 50.0f, attr::percent));
    layout.add(floatParameter("r_InGain", "r_InGain", 0.0f, 100.0f, 1.0f, 70.0f, attr::percent));
    layout.add(floatParameter("lfo1_rate", "mod rate", 0.0f, 3.0f, 0.5f, 0.2f));
    layout.add(floatParameter("r_Damp", "damping", 0.0f, 100.0f, 1.0f, 10.0f, attr::percent));
    layout.add(floatParameter("apf_g", "early shape", 0.0f, 10.0f, 1.0f, 5.0f));
    layout.add(floatParameter("mix", "mix", 0.0f, 100.0f, 1.0f, 50.0f, attr::percent));
    layout.add(floatParameter("pre_del", "pre delay", 0.0f, 500.0f, 1.0f, 20.0f, attr::ms));
    layout.add(floatParameter("Size", "size", 0.0f, 100.0f, 1.0f, 50.0f, attr::percent));
    layout.add(floatParameter("himidfq", "brightness", 1000.0f, 8000.0f, 0.5f, 2000.0f, attr::hz));
    layout.add(floatParameter("high_cut", "high cut", 1000.0f, 16000.0f, 0.5f, 8000.0f, attr::hz));
    layout.add(floatParameter("lfo1_bw", "mod amount", 0.0f, 2.0f, 0.8f, 0.3f));
    layout.add(floatParameter("xover", "bass freq", 100.0f, 2000.0f, 0.5f, 300.0f, attr::hz));
    layout.add(floatParameter("bass_mult", "bass mult", 0.25f, 2.0f, 1.0f, 1.0f));
    layout.add(floatParameter("rt60_param", "rt60_param", 0.0f, 6907.0f, 1.0f, 0.0f));
    layout.add(floatParameter("himid_qf", "qf", 0.25f, 5.0f, 1.0f, 0.25f));
    layout.add(floatParameter("himid_lev", "gain", -18.0f, 18.0f, 1.0f, 10.0f, attr::db));
    return layout;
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
    readBackRt60();
    inputLevel.reset(sampleRate, 0.5);
    outputLevel.reset(sampleRate, 0.5);
    if (auto* lowcut =
            dynamic_cast<juce::AudioParameterBool*>(parameterState.getParameter("lowcut")))
        colorEnabled.store(lowcut->get(), std::memory_order_relaxed);
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Long silent tails would otherwise run into denormals and slow the CPU.
    juce::ScopedNoDenormals noDenormals;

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

    const bool metered = ++meterBlockCount >= meterCadence;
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

    readBackRt60();
    inputLevel.skip(n);
    outputLevel.skip(n);
}

void PluginProcessor::readBackRt60() noexcept
{
    // Looked up by identifier each time: a hash of a short string, no allocation. A patch without
    // the read-out keeps the last value rather than reading past its parameter list.
    const auto index = core->getParameterIndexForID(rt60Id);
    if (index < static_cast<PatchEngine::ParameterIndex>(core->getNumParameters()))
        rt60Value.store(core->getParameterValue(index), std::memory_order_relaxed);
}

void PluginProcessor::seedColorStages(std::int64_t inputSeed, std::int64_t outputSeed) noexcept
{
    inputColor.setSeed(inputSeed);
    outputColor.setSeed(outputSeed);
}

double PluginProcessor::getTailLengthSeconds() const
{
    return 0.0;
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
    return 1;
}

int PluginProcessor::getCurrentProgram()
{
    return 0;
}

void PluginProcessor::setCurrentProgram(int) {}

const juce::String PluginProcessor::getProgramName(int)
{
    return {};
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

    // The editor's history refers to the state before: undoing into it would mix two states.
    // The undo manager belongs to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        undoManager.clearUndoHistory();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void PluginProcessor::handleAsyncUpdate()
{
    undoManager.clearUndoHistory();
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
    if (parameterID == "lowcut")
        colorEnabled.store(newValue > 0.5f, std::memory_order_relaxed);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
