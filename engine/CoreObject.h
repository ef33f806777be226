#pragma once

#include "engine/ForwardedParameterQueries.h"

// The one object through which the plug-in drives the patch engine: parameter lookup and
// access, preparation, and block processing on single-precision host buffers.

#include "engine/PatcherInterface.h"
#include "engine/Types.h"

#include <memory>
#include <string>

namespace PatchEngine
{

class Engine;

// Double-precision copies of host channels. Memory is reserved ahead for a channel count and
// a frame capacity; a block within them only changes the lengths in use, so blocks of any
// length up to the capacity, in any order, never allocate.
class AudioBufferConverterData
{
public:
    AudioBufferConverterData() = default;
    ~AudioBufferConverterData();
    AudioBufferConverterData(const AudioBufferConverterData&) = delete;
    AudioBufferConverterData& operator=(const AudioBufferConverterData&) = delete;

    // Allocates (zero-filled) room for at least this shape; keeps what it has when that is
    // large enough already.
    void reserve(Index channels, Index frames);
    // Uses `channels` x `frames`; allocates only when the shape exceeds the reserve.
    void setup(Index channels, Index frames);
    void release();

    Index getNumChannels() const { return numChannels; }
    Index getNumFrames() const { return numFrames; }
    Index getChannelCapacity() const { return channelCapacity; }
    Index getFrameCapacity() const { return frameCapacity; }
    SampleValue* const* getChannels() const { return channels; }

private:
    Index numChannels = 0;
    Index numFrames = 0;
    Index channelCapacity = 0;
    Index frameCapacity = 0;
    SampleValue** channels = nullptr;
};

class CoreObject : public ForwardedParameterQueries<CoreObject, BaseInterface>,
                   public ProbingInterface
{
public:
    // Installs `patcher` in a new engine. A null patcher leaves the empty patcher installed.
    explicit CoreObject(UniquePtr<PatcherInterface> patcher);
    // Takes ownership of `patcher`.
    explicit CoreObject(PatcherInterface* patcher);
    virtual ~CoreObject();
    CoreObject(const CoreObject&) = delete;
    CoreObject& operator=(const CoreObject&) = delete;

    // The latest value set through this object or reported by the patch; 0 for an index
    // beyond the parameter count.
    ParameterValue getParameterValue(ParameterIndex index) override;
    // Queued for the next block; safe from any thread. NaN is ignored, out-of-range values
    // (±inf included) are clamped.
    void setParameterValue(ParameterIndex index, ParameterValue value,
                           MillisecondTime time) override;
    void setParameterValueNormalized(ParameterIndex index, ParameterValue normalizedValue,
                                     MillisecondTime time) override;
    // The engine answers the parameter queries.
    const ParameterInterface& parameterSource() const;

    Index getNumMidiInputPorts() const override;
    Index getNumMidiOutputPorts() const override;
    Index getNumInputChannels() const override;
    Index getNumOutputChannels() const override;

    Index getProbingChannels(MessageTag outletId) const override;

    // INVALID_INDEX when no parameter has that identifier.
    ParameterIndex getParameterIndexForID(const char* id) const;
    ParameterIndex getParameterIndexForID(const std::string& id) const;

    // False when refused: during a patcher installation, or for a sample rate that is not
    // positive and finite or a maximum block size of 0. Reserves the conversion buffers for
    // the patcher's channels and the maximum block, so that processing never allocates.
    bool prepareToProcess(double sampleRate, Index maxBlockSize, bool force = false);

    // Renders one host block. `inputs` and `outputs` may be the same channel array. A block
    // longer than the prepared maximum is rendered as consecutive engine blocks; before any
    // successful preparation the outputs are silent.
    void process(const float* const* inputs, Index numInputs, float* const* outputs,
                 Index numOutputs, Index sampleFrames);

    Engine& getEngine() { return *engine; }

private:
    void installPatcher(UniquePtr<PatcherInterface> patcher);
    void renderChunk(const float* const* inputs, Index numInputs, float* const* outputs,
                     Index numOutputs, Index offset, Index frames);

    std::unique_ptr<Engine> engine;
    std::unique_ptr<ParameterEventInterface> parameterInterface;
    AudioBufferConverterData inputBuffers;
    AudioBufferConverterData outputBuffers;
    // The maximum block size of the last accepted preparation; 0 until then.
    Index preparedMaxBlockSize = 0;
};

} // namespace PatchEngine
