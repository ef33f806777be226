#include "engine/CoreObject.h"

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace PatchEngine
{

AudioBufferConverterData::~AudioBufferConverterData()
{
    release();
}

void AudioBufferConverterData::reserve(Index newChannels, Index newFrames)
{
    if (newChannels <= channelCapacity && newFrames <= frameCapacity)
        return;
    const Index keepChannels = std::max(newChannels, channelCapacity);
    const Index keepFrames = std::max(newFrames, frameCapacity);
    release();
    // Cleared once here, so that a block the engine skips never hands out uninitialised memory.
    channels = new SampleValue*[keepChannels]();
    for (Index c = 0; c < keepChannels; ++c)
        channels[c] = new SampleValue[keepFrames]();
    channelCapacity = keepChannels;
    frameCapacity = keepFrames;
}

void AudioBufferConverterData::setup(Index newChannels, Index newFrames)
{
    reserve(newChannels, newFrames);
    numChannels = newChannels;
    numFrames = newFrames;
}

void AudioBufferConverterData::release()
{
    if (channels != nullptr)
    {
        for (Index c = 0; c < channelCapacity; ++c)
            delete[] channels[c];
        delete[] channels;
    }
    channels = nullptr;
    numChannels = 0;
    numFrames = 0;
    channelCapacity = 0;
    frameCapacity = 0;
}

CoreObject::CoreObject(UniquePtr<PatcherInterface> patcher) : engine(std::make_unique<Engine>())
{
    // Created while the engine still hosts the empty patcher; the installation below
    // activates it and fills its values from the new patcher.
    parameterInterface =
        engine->createParameterInterface(ParameterEventInterface::AsyncMultiProducer, nullptr);
    engine->setPatcher(std::move(patcher));
}

CoreObject::CoreObject(PatcherInterface* patcher) : CoreObject(UniquePtr<PatcherInterface>(patcher))
{
}

CoreObject::~CoreObject()
{
    outputBuffers.release();
    inputBuffers.release();
    parameterInterface.reset();
    engine.reset();
}

const ParameterInterface& CoreObject::parameterSource() const
{
    return *engine;
}

ParameterValue CoreObject::getParameterValue(ParameterIndex index)
{
    return parameterInterface->getParameterValue(index);
}

void CoreObject::setParameterValue(ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    parameterInterface->setParameterValue(index, value, time);
}

void CoreObject::setParameterValueNormalized(ParameterIndex index, ParameterValue normalizedValue,
                                             MillisecondTime time)
{
    parameterInterface->setParameterValueNormalized(index, normalizedValue, time);
}

Index CoreObject::getNumMidiInputPorts() const
{
    return engine->getPatcher()->getNumMidiInputPorts();
}

Index CoreObject::getNumMidiOutputPorts() const
{
    return engine->getPatcher()->getNumMidiOutputPorts();
}

Index CoreObject::getNumInputChannels() const
{
    return engine->getPatcher()->getNumInputChannels();
}

Index CoreObject::getNumOutputChannels() const
{
    return engine->getPatcher()->getNumOutputChannels();
}

Index CoreObject::getProbingChannels(MessageTag outletId) const
{
    return engine->getProbingChannels(outletId);
}

ParameterIndex CoreObject::getParameterIndexForID(const char* id) const
{
    if (id == nullptr)
        return INVALID_INDEX;
    return engine->getParameterIndexForID(std::string(id));
}

ParameterIndex CoreObject::getParameterIndexForID(const std::string& id) const
{
    return engine->getParameterIndexForID(id);
}

bool CoreObject::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    // A patcher prepared for no frames or a meaningless rate could not render anything
    // sensible; refuse instead of handing it on.
    if (!(std::isfinite(sampleRate) && sampleRate > 0) || maxBlockSize == 0)
        return false;
    if (!engine->prepareToProcess(sampleRate, maxBlockSize, force))
        return false;
    // At least stereo: hosts hand a stereo pair even to a patcher with fewer channels.
    inputBuffers.reserve(std::max<Index>(getNumInputChannels(), 2), maxBlockSize);
    outputBuffers.reserve(std::max<Index>(getNumOutputChannels(), 2), maxBlockSize);
    preparedMaxBlockSize = maxBlockSize;
    return true;
}

void CoreObject::process(const float* const* inputs, Index numInputs, float* const* outputs,
                         Index numOutputs, Index sampleFrames)
{
    if (inputs == nullptr)
        numInputs = 0;
    if (outputs == nullptr)
        numOutputs = 0;
    if (sampleFrames == 0)
        return;

    if (preparedMaxBlockSize == 0)
    {
        for (Index c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                std::fill_n(outputs[c], sampleFrames, 0.0f);
        return;
    }

    // The patcher's scratch memory and the conversion buffers hold at most the prepared block
    // size, so a longer host block is rendered as several engine blocks.
    const Index chunk = std::min(sampleFrames, preparedMaxBlockSize);
    inputBuffers.setup(numInputs, chunk);
    outputBuffers.setup(numOutputs, chunk);
    for (Index offset = 0; offset < sampleFrames; offset += chunk)
        renderChunk(inputs, numInputs, outputs, numOutputs, offset,
                    std::min(chunk, sampleFrames - offset));
}

void CoreObject::renderChunk(const float* const* inputs, Index numInputs, float* const* outputs,
                             Index numOutputs, Index offset, Index frames)
{
    // The whole input range is copied before the engine runs and the output is written
    // only afterwards, so inputs and outputs may share their channels.
    SampleValue* const* in = inputBuffers.getChannels();
    for (Index c = 0; c < numInputs; ++c)
    {
        if (inputs[c] == nullptr)
            std::fill_n(in[c], frames, 0.0);
        else
            for (Index i = 0; i < frames; ++i)
                in[c][i] = static_cast<SampleValue>(inputs[c][offset + i]);
    }

    auto copyOut = [&]
    {
        SampleValue* const* out = outputBuffers.getChannels();
        for (Index c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                for (Index i = 0; i < frames; ++i)
                    outputs[c][offset + i] = static_cast<float>(out[c][i]);
    };

    try
    {
        engine->process(in, numInputs, outputBuffers.getChannels(), numOutputs, frames, nullptr,
                        nullptr);
    }
    catch (...)
    {
        copyOut();
        throw;
    }
    copyOut();
}

} // namespace PatchEngine
