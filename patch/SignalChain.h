#pragma once

#include "engine/DataRef.h"
#include "engine/PatcherInterface.h"
#include "patch/ParameterTable.h"
#include "patch/blocks/InputDiffuser.h"
#include "patch/blocks/Tank.h"
#include "patch/objects/DcBlocker.h"

#include <array>
#include <cstddef>
#include <vector>

namespace PatchEngine
{

class PatcherStateInterface;
class SubpatcherBase;
class MixStage;
class OutputLevel;
class LowCut;
class HighCut;
class HighMid;
class InputLevel;
class InputLowCut;
class StereoBiquad;

// Everything of the main patcher that renders audio: the seven subpatchers, the
// two processing blocks, their data references and the signals that carry one block
// through the chain.
struct SignalChain
{
    static constexpr std::size_t numSubpatchers = 7;
    // Delay lines and cosine table of the tank and the input diffusion, whose lines come last.
    static constexpr std::size_t numDataRefs =
        InputDiffuser::firstDataRefIndex + InputDiffuser::numDelayLines;
    // The subpatchers take no parameters of their own; theirs would follow the main ones.
    static constexpr ParameterIndex subpatcherParameterOffset = ParameterTable::count;

    // Two channels of one signal.
    struct Stereo
    {
        std::vector<double> left, right;
    };

    SignalChain();
    ~SignalChain();
    SignalChain(const SignalChain&) = delete;
    SignalChain& operator=(const SignalChain&) = delete;

    // Names, kinds and indices of the data references; block state back to its
    // initial values; subpatchers linked and initialised; views bound and the
    // cosine table filled. Announces every reference to the engine.
    void initialize(PatcherInterface& parent, EngineInterface* engine, double sampleRate);

    // The output equaliser's filters in signal order: low cut, high-mid, high cut. Their
    // subpatchers only compute coefficients; the chain runs the filters in one pass.
    std::array<StereoBiquad*, 3> equaliser();

    // Sizes the signals to at least n samples (the grown part is zero).
    void ensureSignals(std::size_t n);
    std::size_t signalLength() const { return dry.left.size(); }

    // Sets up the DC blockers and blocks when forced (or never set up), announces
    // the resized delay references, then prepares every subpatcher.
    void prepareObjects(EngineInterface* engine, double sampleRate, Index maxBlockSize, bool force,
                        bool rateOrSizeChanged);

    void dataViewUpdated(DataRefIndex index, MillisecondTime time);

    DataRef* getDataRef(DataRefIndex index);
    const char* resolveTag(MessageTag tag) const;
    Index subpatcherParameterCount() const;

    // Subpatchers in list order; presets and destruction follow it.
    MixStage* mixStage = nullptr;       // "Full_Mix~"
    OutputLevel* outputLevel = nullptr; // "postq_Level~"
    LowCut* lowCut = nullptr;           // "LowCut~"
    HighCut* highCut = nullptr;         // "HighCut~"
    HighMid* highMid = nullptr;         // "HighMid~"
    InputLevel* inputLevel = nullptr;   // "preq_Level~"
    InputLowCut* inputLowCut = nullptr; // "preq_LowCut~"
    std::array<SubpatcherBase*, numSubpatchers> list{};
    // Their object names, which key their presets under "__sps".
    static const char* const subpatcherNames[numSubpatchers];

    // The blocks hold views of the data references below; declared first so that
    // the references go before the views when the patcher is destroyed.
    InputDiffuser inputDiffuser;
    Tank tank;
    std::array<DataRef, numDataRefs> dataRefs;

    // The signals of one block, in the order they arise.
    Stereo filteredInput;            // after the switched input high-pass
    Stereo dry;                      // at the input level: what enters the reverb
    Stereo diffused;                 // pre-delayed and diffused
    Stereo wet;                      // out of the tank
    std::vector<double> decay;       // the tank's decay estimate
    Stereo equalisedWet;             // through the output equaliser
    std::vector<double> mixPosition; // the mix ramp, 0 dry ... 1 wet
    // Stand-ins for a missing input and a missing output.
    std::vector<double> silence, discarded;

    DcBlocker inputBlocker0, inputBlocker1, outputBlocker0, outputBlocker1;
    bool blockersSetUp = false;
    bool blocksSetUp = false;
};

} // namespace PatchEngine
