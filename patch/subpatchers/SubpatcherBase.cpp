/*
 * Adapts the engine's patcher interface for subpatchers: preparation grows the buffers and passes
 * set-up to the subclass; each block refreshes the clock, fills gaps in the channel arrays with a
 * silent or a discard buffer and calls renderBlock; only value and format messages reach the
 * subclass.
 */
#include "patch/subpatchers/SubpatcherBase.h"

#include "patch/objects/Ramp.h"

#include <algorithm>

namespace PatchEngine
{

void SubpatcherBase::updateTime(MillisecondTime time)
{
    EngineInterface* engine = getEngine();
    // Without an engine the given time serves as both the message time and the current time.
    timing.update(time, engine != nullptr ? engine->getCurrentTime() : time);
}

ParameterValue SubpatcherBase::convertFromNormalizedParameterValue(ParameterIndex,
                                                                   ParameterValue value) const
{
    // Clamps to [0, 1]: 1.3 gives 1, -0.2 gives 0; a NaN fails both tests and comes back as NaN.
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

void SubpatcherBase::sendParameter(ParameterIndex index, bool ignoreValue)
{
    // Only a parent that is a patcher receives it, with the index shifted by the offset: index 2
    // at offset 4 goes up as 6.
    if (auto* parent = dynamic_cast<PatcherInterface*>(getPatcherEventTarget()))
        parent->sendParameter(index + parameterOffset, ignoreValue);
}

const char* SubpatcherBase::resolveCommonTag(MessageTag tag)
{
    switch (tag)
    {
    case tagSetup:
        return "setup";
    case tagValin:
        return "valin";
    case tagFormat:
        return "format";
    case tagValout:
        return "valout";
    default:
        return nullptr;
    }
}

void SubpatcherBase::resizeSignals(size_t maxBlockLength)
{
    // Buffers only grow; resizeObjectSignals is still called every time.
    if (maxBlockLength > zeroBuffer.size())
    {
        zeroBuffer.resize(maxBlockLength, 0.0);
        scratchBuffer.resize(maxBlockLength, 0.0);
    }
    resizeObjectSignals(maxBlockLength);
    signalsAllocated = true;
}

void SubpatcherBase::prepareToProcess(double sampleRate, Index maxBlockSize, bool force)
{
    // The test reads the block size recorded by the previous preparation, so it must come before
    // adopt.
    if (maxBlockSize > timing.maxBlockLength || !signalsAllocated)
        resizeSignals(maxBlockSize);
    if (timing.adopt(sampleRate, maxBlockSize))
        force = true;
    setupObjects(force);
}

void SubpatcherBase::process(ConstSampleArray inputs, Index numInputs, SampleArray outputs,
                             Index numOutputs, Index sampleFrames)
{
    const size_t n = sampleFrames;
    // Blocks longer than the prepared maximum break the host's promise; growing here
    // allocates, but writing past the buffers would be far worse.
    if (n > zeroBuffer.size() || !signalsAllocated)
        resizeSignals(std::max<size_t>(n, zeroBuffer.size()));

    timing.blockLength = sampleFrames;
    EngineInterface* engine = getEngine();
    const MillisecondTime now = engine != nullptr ? engine->getCurrentTime() : timing.patcherTime;
    timing.update(now, now);

    const double* in[maxChannels];
    const size_t inCount = std::min<size_t>(getNumInputChannels(), maxChannels);
    for (size_t c = 0; c < inCount; ++c)
    {
        const bool present = inputs != nullptr && c < numInputs && inputs[c] != nullptr;
        // A missing input reads the zero buffer; at most five channels are passed.
        in[c] = present ? inputs[c] : zeroBuffer.data();
    }
    double* out[maxChannels];
    const size_t outCount = std::min<size_t>(getNumOutputChannels(), maxChannels);
    for (size_t c = 0; c < outCount; ++c)
    {
        const bool present = outputs != nullptr && c < numOutputs && outputs[c] != nullptr;
        // Every missing output shares the one scratch buffer, so whatever is written there is
        // discarded.
        out[c] = present ? outputs[c] : scratchBuffer.data();
    }

    renderBlock(in, out, n);
    timing.processedSamples += sampleFrames;
}

void SubpatcherBase::processNumMessage(MessageTag tag, ObjectId objectId, MillisecondTime time,
                                       double payload)
{
    updateTime(time);
    // Setup, valout and any other tag only move the clock.
    if (tag == tagValin || tag == tagFormat)
        handleNumMessage(tag, objectId, payload);
}

void SubpatcherBase::renderRamp(Ramp& ramp, ClockId completionId, size_t n)
{
    ramp.renderBlock(n, timing, getEngine(), this, completionId);
}

} // namespace PatchEngine
