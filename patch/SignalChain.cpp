/*
 * Owns the main patcher's seven subpatchers, input diffuser, tank, data references, DC blockers
 * and per-block signal buffers. The constructor creates the subpatchers. initialize names the
 * references, resets block state, links the subpatchers and binds the blocks to the filled
 * references. prepareObjects redoes the block and blocker set-up when forced or on a rate or size
 * change. The destructor tears the subpatchers down in reverse list order.
 */
#include "patch/SignalChain.h"

#include "engine/state/PatcherStateInterface.h"
#include "patch/blocks/CosineTable.h"
#include "patch/objects/StereoBiquad.h"
#include "patch/subpatchers/CutFilters.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLevel.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/MixStage.h"
#include "patch/subpatchers/OutputLevel.h"

namespace PatchEngine
{

// Index i names list[i], so this order must match the list's.
const char* const SignalChain::subpatcherNames[numSubpatchers] = {
    "Full_Mix~", "postq_Level~", "LowCut~", "HighCut~", "HighMid~", "preq_Level~", "preq_LowCut~",
};

// list reads the pointer members, which works only because it is declared after them and so
// initialised last.
SignalChain::SignalChain()
    : mixStage(new MixStage), outputLevel(new OutputLevel), lowCut(new LowCut),
      highCut(new HighCut), highMid(new HighMid), inputLevel(new InputLevel),
      inputLowCut(new InputLowCut), list{mixStage, outputLevel, lowCut,     highCut,
                                         highMid,  inputLevel,  inputLowCut}
{
    // These four filters are run by the chain through StereoBiquad::filterCascade, not by their
    // subpatchers.
    for (StereoBiquad* stage : equaliser())
        stage->setCascaded(true);
    inputLowCut->stereoFilter().setCascaded(true);
}

std::array<StereoBiquad*, 3> SignalChain::equaliser()
{
    return {&lowCut->stereoFilter(), &highMid->stereoFilter(), &highCut->stereoFilter()};
}

SignalChain::~SignalChain()
{
    // Reverse list order: "preq_LowCut~" first, "Full_Mix~" last.
    for (std::size_t i = numSubpatchers; i-- > 0;)
    {
        // The i-- > 0 test counts 6 down to 0 without wrapping the unsigned counter.
        list[i]->destroy();
        list[i] = nullptr;
    }
}

void SignalChain::initialize(PatcherInterface& parent, EngineInterface* engine, double sampleRate)
{
    for (std::size_t i = 0; i < numDataRefs; ++i)
    {
        const auto index = static_cast<DataRefIndex>(i);
        // The cosine table is tested first. Other indices below InputDiffuser::firstDataRefIndex
        // belong to the tank; the rest belong to the diffuser's lines.
        const char* name = index == CosineTable::dataRefIndex ? CosineTable::dataRefName
                           : index < InputDiffuser::firstDataRefIndex
                               ? Tank::dataRefName(index)
                               : InputDiffuser::dataRefName(index);
        auto& ref = dataRefs[i];
        ref.setName(name);
        ref.setKindText("buffer~");
        ref.setInternal(true);
        ref.setIndex(index);
    }

    inputDiffuser.initialize();
    tank.initialize();
    inputBlocker0.reset();
    inputBlocker1.reset();
    outputBlocker0.reset();
    outputBlocker1.reset();

    // Each subpatcher gets its engine and parent before its own initialize runs.
    for (auto* sub : list)
    {
        sub->setEngineAndPatcher(engine, &parent);
        sub->setParameterOffset(subpatcherParameterOffset);
        sub->initialize();
    }

    // The table is filled before the taps bind to it, so their first read is valid.
    CosineTable::setUp(dataRefs[CosineTable::dataRefIndex], sampleRate);
    for (std::size_t i = 0; i < numDataRefs; ++i)
    {
        const auto index = static_cast<DataRefIndex>(i);
        tank.bindDataRef(index, dataRefs[i], sampleRate);
        inputDiffuser.bindDataRef(index, dataRefs[i], sampleRate);
    }
    // With no engine, the references are bound but not announced.
    if (engine != nullptr)
    {
        for (std::size_t i = 0; i < numDataRefs; ++i)
            engine->sendDataRefUpdated(static_cast<DataRefIndex>(i));
    }
}

void SignalChain::ensureSignals(std::size_t n)
{
    // Only grows. At 512 samples, n = 256 returns at once; n = 1024 resizes every buffer. The dry
    // left length stands for all of them, because all are resized together.
    if (signalLength() >= n)
        return;
    for (auto* pair : {&filteredInput, &dry, &diffused, &wet, &equalisedWet})
    {
        pair->left.resize(n, 0.0);
        pair->right.resize(n, 0.0);
    }
    for (auto* buffer : {&decay, &mixPosition, &silence, &discarded})
        buffer->resize(n, 0.0);
}

void SignalChain::prepareObjects(EngineInterface* engine, double sampleRate, Index maxBlockSize,
                                 bool force, bool rateOrSizeChanged)
{
    // The flags make the first call set up even when neither force nor a change is reported.
    const bool setUp = force || rateOrSizeChanged;
    if (setUp || !blockersSetUp)
    {
        inputBlocker0.reset();
        inputBlocker1.reset();
    }
    if (setUp || !blocksSetUp)
    {
        inputDiffuser.prepare(sampleRate);
        tank.prepare(sampleRate);
        blocksSetUp = true;
        if (engine != nullptr)
        {
            for (std::size_t i = 0; i < numDataRefs; ++i)
            {
                // The cosine table is filled only in initialize, so prepare gives it nothing new
                // to announce.
                if (static_cast<DataRefIndex>(i) != CosineTable::dataRefIndex)
                    engine->sendDataRefUpdated(static_cast<DataRefIndex>(i));
            }
        }
    }
    if (setUp || !blockersSetUp)
    {
        outputBlocker0.reset();
        outputBlocker1.reset();
        // The flag is set only after both blocker resets, so the tests before them agree within
        // one call.
        blockersSetUp = true;
    }
    for (auto* sub : list)
        sub->prepareToProcess(sampleRate, maxBlockSize, force);
}

void SignalChain::dataViewUpdated(DataRefIndex index, MillisecondTime time)
{
    tank.processDataViewUpdate(index);
    inputDiffuser.processDataViewUpdate(index);
    for (auto* sub : list)
        sub->processDataViewUpdate(index, time);
}

DataRef* SignalChain::getDataRef(DataRefIndex index)
{
    // A negative or too large index gives nullptr.
    if (index < 0 || index >= static_cast<DataRefIndex>(numDataRefs))
        return nullptr;
    return &dataRefs[static_cast<std::size_t>(index)];
}

const char* SignalChain::resolveTag(MessageTag tag) const
{
    // The first subpatcher in list order with non-empty text wins.
    for (auto* sub : list)
    {
        const char* text = sub->resolveTag(tag);
        if (text != nullptr && *text != '\0')
            return text;
    }
    return nullptr;
}

Index SignalChain::subpatcherParameterCount() const
{
    Index count = 0;
    for (auto* sub : list)
        count += sub->getNumParameters();
    return count;
}

} // namespace PatchEngine
