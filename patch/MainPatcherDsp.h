#pragma once

#include "engine/DataRef.h"
#include "engine/PatcherInterface.h"
#include "patch/blocks/Tank.h"
#include "patch/blocks/InputDiffuser.h"
#include "patch/objects/DcBlocker.h"

#include <array>
#include <cstddef>
#include <vector>

namespace PatchEngine
{

class PatcherStateInterface;
class SubpatcherBase;
class Subpatcher_72;
class Subpatcher_73;
class Subpatcher_74;
class Subpatcher_75;
class Subpatcher_76;
class Subpatcher_77;
class Subpatcher_78;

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

    // Subpatchers in list order p_01 ... p_07.
    Subpatcher_72* p_01 = nullptr; // "Full_Mix~"
    Subpatcher_73* p_02 = nullptr; // "postq_Level~"
    Subpatcher_74* p_03 = nullptr; // "LowCut~"
    Subpatcher_75* p_04 = nullptr; // "HighCut~"
    Subpatcher_76* p_05 = nullptr; // "HighMid~"
    Subpatcher_77* p_06 = nullptr; // "preq_Level~"
    Subpatcher_78* p_07 = nullptr; // "preq_LowCut~"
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
