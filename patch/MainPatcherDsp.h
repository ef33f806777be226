#pragma once

#include "engine/DataRef.h"
#include "engine/PatcherInterface.h"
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

// Everything of the main patcher that renders audio: the seven subpatchers, the
// two processing blocks, their data references and the scratch signals that carry
// one block through the chain.
struct MainPatcherDsp
{
    static constexpr std::size_t numSubpatchers = 7;
    static constexpr std::size_t numDataRefs = 44;

    MainPatcherDsp();
    ~MainPatcherDsp();
    MainPatcherDsp(const MainPatcherDsp&) = delete;
    MainPatcherDsp& operator=(const MainPatcherDsp&) = delete;

    // Names, kinds and indices of the data references; block state back to its
    // initial values; subpatchers linked and initialised; views bound and the
    // cosine table filled. Announces every reference to the engine.
    void initialize(PatcherInterface& parent, EngineInterface* engine, double sampleRate);

    // Sizes the scratch signals to at least n samples (the grown part is zero).
    void ensureScratch(std::size_t n);

    // Sets up the DC blockers and blocks when forced (or never set up), announces
    // the resized delay references, then prepares every subpatcher.
    void prepareObjects(EngineInterface* engine, double sampleRate, Index maxBlockSize, bool force,
                        bool rateOrSizeChanged);

    void dataViewUpdated(DataRefIndex index, MillisecondTime time);

    DataRef* getDataRef(DataRefIndex index);
    const char* resolveTag(MessageTag tag) const;
    Index subpatcherParameterCount() const;

    SubpatcherBase& subpatcher(std::size_t listIndex) { return *list[listIndex]; }

    // Subpatchers in list order mixStage ... inputLowCut.
    MixStage* mixStage = nullptr;       // "Full_Mix~"
    OutputLevel* outputLevel = nullptr; // "postq_Level~"
    LowCut* lowCut = nullptr;           // "LowCut~"
    HighCut* highCut = nullptr;         // "HighCut~"
    HighMid* highMid = nullptr;         // "HighMid~"
    InputLevel* inputLevel = nullptr;   // "preq_Level~"
    InputLowCut* inputLowCut = nullptr; // "preq_LowCut~"
    std::array<SubpatcherBase*, numSubpatchers> list{};
    static const char* const subpatcherNames[numSubpatchers];

    // The blocks hold views of the data references below; declared first so that
    // the references go before the views when the patcher is destroyed.
    InputDiffuser inputDiffuser;
    Tank tank;
    std::array<DataRef, numDataRefs> dataRefs;

    // Five signals carry the wet path; Z stands in for a missing input, D for a
    // missing output.
    std::vector<double> S1, S2, S3, S4, S5, Z, D;

    DcBlocker inputBlocker0, inputBlocker1, outputBlocker0, outputBlocker1;
    bool blockersSetUp = false;
    bool blocksSetUp = false;
};

} // namespace PatchEngine
