#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/CoreObject.h"
#include "patch/MainParameterTable.h"
#include "patch/MainPatcher.h"
#include "processor/HostParameters.h"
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
using P = PatchEngine::MainParameterTable;
// The patch's decay read-out, and the switch that also turns the converter colour on.
const char* const rt60Id = P::row(P::rt60_param).id;
const char* const lowCutSwitchId = P::row(P::lowcut).id;

// Shared by every instance in the process: the meters of all instances are measured on the same
// blocks. Single loads and stores only, never a combined increment.
std::atomic<int> rmsUpdateCounter{0};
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

void runColorStage(ConverterColor& stage, juce::AudioBuffer<float>& buffer, int numSamples)
{
    const float drive = stage.getDrive();
    const float tanhDrive = std::tanh(drive);
    const int channels = std::min(buffer.getNumChannels(), ConverterColor::numChannels);
    for (int ch = 0; ch < channels; ++ch)
        stage.processChannel(buffer.getWritePointer(ch), numSamples, ch, drive, tanhDrive);
}

// One NaN or infinity in the tank's feedback would stay there for ever.
void replaceNonFinite(juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    if (buffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* samples = buffer.getWritePointer(ch);
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite(samples[i]))
                samples[i] = 0.0f;
    }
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
      parameterState(*this, &undoManager, juce::Identifier("Parameters"), createParameterLayout()),
      core(std::make_unique<PatchEngine::CoreObject>(
          PatchEngine::UniquePtr<PatchEngine::PatcherInterface>(new PatchEngine::MainPatcher())))
{
    connectParametersToPatch();
}

PluginProcessor::~PluginProcessor()
{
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
    readBackRt60();
    inputLevel.reset(sampleRate, 0.5);
    outputLevel.reset(sampleRate, 0.5);
    if (auto* lowcut =
            dynamic_cast<juce::AudioParameterBool*>(parameterState.getParameter(lowCutSwitchId)))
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
    replaceNonFinite(buffer, std::min(ins, buffer.getNumChannels()), n);

    const int c = rmsUpdateCounter.load(std::memory_order_relaxed);
    rmsUpdateCounter.store(c + 1, std::memory_order_relaxed);
    if (c + 1 >= blocksPerMeterReading)
    {
        rmsUpdateCounter.store(0, std::memory_order_relaxed);
        inputLevel.setTargetValue(bufferLevel(buffer, n));
    }

    if (ins == 1 && outs == 2 && n > 0)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);

    const bool color = colorEnabled.load(std::memory_order_relaxed);
    if (color)
        runColorStage(inputColor, buffer, n);

    core->process(buffer.getArrayOfReadPointers(), 2, buffer.getArrayOfWritePointers(), 2,
                  static_cast<PatchEngine::Index>(n));

    if (color)
        runColorStage(outputColor, buffer, n);

    if (rmsUpdateCounter.load(std::memory_order_relaxed) == 0)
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

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream(destData, true);
    // copyState brings the tree up to date with the parameters first, under the tree state's
    // lock, so a state written right after a change holds it.
    parameterState.copyState().writeToStream(stream);

    auto editor = parameterState.state.getOrCreateChildWithName(editorType, nullptr);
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
    parameterState.replaceState(tree);

    // A missing or short size pair reads as 0; the editor treats that as absent.
    const int width = stream.getNumBytesRemaining() >= 4 ? stream.readInt() : 0;
    const int height = stream.getNumBytesRemaining() >= 4 ? stream.readInt() : 0;
    auto editor = parameterState.state.getOrCreateChildWithName(editorType, nullptr);
    editor.setProperty(widthProperty, width, nullptr);
    editor.setProperty(heightProperty, height, nullptr);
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
