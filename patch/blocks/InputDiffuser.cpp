/*
 * Holds the input diffuser's out-of-line members. The delay-line order used by the names table is
 * the one the constructor passes to ModulatedBlock: the pre-delay line, then chain A, then chain
 * B. The constructor pairs section j of both chains with its lengths at size 1 and its two taps.
 * initialize resets settings and state, prepare readies the lines for a rate, and process hands
 * each block to the loop of the kernel in use.
 */
#include "patch/blocks/InputDiffuser.h"

#include "patch/blocks/kernels/KernelEntries.h"

#include <cmath>

namespace PatchEngine
{

namespace
{

// Indexed by line slot: entry 0 names the pre-delay line, 1..8 chain A and 9..16 chain B.
const char* const gen02DataRefNames[InputDiffuser::numDelayLines] = {
    "gen_02_delay_1_bufferobj",  "gen_02_delay_2_bufferobj",  "gen_02_delay_3_bufferobj",
    "gen_02_delay_4_bufferobj",  "gen_02_delay_5_bufferobj",  "gen_02_delay_6_bufferobj",
    "gen_02_delay_7_bufferobj",  "gen_02_delay_8_bufferobj",  "gen_02_delay_9_bufferobj",
    "gen_02_delay_11_bufferobj", "gen_02_delay_12_bufferobj", "gen_02_delay_13_bufferobj",
    "gen_02_delay_14_bufferobj", "gen_02_delay_15_bufferobj", "gen_02_delay_16_bufferobj",
    "gen_02_delay_17_bufferobj", "gen_02_delay_18_bufferobj",
};

// Positions of the taps in InputDiffuser::tapOffsets, named after their phase offsets.
enum Tap : std::size_t
{
    // Declared in tapOffsets order, so each name's number is its offset in hundredths of a cycle:
    // m12 is position 2, offset 0.12.
    m0,
    m50,
    m12,
    m46,
    m18,
    m40,
    m25,
    m32
};

} // namespace

const char* InputDiffuser::dataRefName(DataRefIndex index)
{
    // A negative slot means the index is not one of this block's references, which gives null
    // rather than a table read.
    const DataRefIndex i = Lines::slotOf(index);
    return i < 0 ? nullptr : gen02DataRefNames[i];
}

// The section lengths were tuned as single-precision numbers; they are kept as
// exactly those values widened to double (32.869998931884766, not 32.87).
InputDiffuser::InputDiffuser()
    : ModulatedBlock({&preDelayLine, &chainA[0], &chainA[1], &chainA[2], &chainA[3], &chainA[4],
                      &chainA[5], &chainA[6], &chainA[7], &chainB[0], &chainB[1], &chainB[2],
                      &chainB[3], &chainB[4], &chainB[5], &chainB[6], &chainB[7]},
                     tapOffsets),
      // The two chains use the taps in mirrored order, so the channels never
      // share a delay pattern.
      sections{{{&chainA[0], &chainB[0], {32.869998931884766, 30.59000015258789}, m50, m0},
                {&chainA[1], &chainB[1], {36.150001525878906, 35.45000076293945}, m46, m12},
                {&chainA[2], &chainB[2], {41.720001220703125, 38.11000061035156}, m40, m18},
                {&chainA[3], &chainB[3], {46.400001525878906, 43.56999969482422}, m32, m25},
                {&chainA[4], &chainB[4], {52.45000076293945, 49.33000183105469}, m25, m32},
                {&chainA[5], &chainB[5], {57.720001220703125, 55.75}, m18, m40},
                {&chainA[6], &chainB[6], {65.02999877929688, 62.099998474121094}, m12, m46},
                {&chainA[7], &chainB[7], {73.69000244140625, 70.12999725341797}, m0, m50}}}
{
}

void InputDiffuser::initialize()
{
    modulationRate = 0.2;
    preDelay = 0;
    size = 0.82;
    dampingFrequency = 8000;
    modulationDepth = 1.0;
    diffusionGain = 0;
    inputGain = 0;
    // The smoothed size and pre-delay restart from zero and glide toward their targets: the first
    // sample's size is 0.82 * 0.0005 = 0.00041.
    smoothedSize = 0;
    smoothedPreDelay = 0;
    phase = 0;
    // The LFO stands still until prepare sets the increment.
    phaseIncrement = 0;
    outA = ChainOutput{};
    outB = ChainOutput{};
}

void InputDiffuser::prepare(double rate)
{
    prepareLines(rate);
    // Only the DC blockers are zeroed here; the low-pass states keep their values.
    outA.dcBlocker.reset();
    outB.dcBlocker.reset();
}

void InputDiffuser::process(const double* a, const double* b, double* out1, double* out2,
                            std::size_t n)
{
    // The loop is looked up through activeKernelEntries on each call rather than stored in the
    // block.
    activeKernelEntries().inputDiffuser(*this, a, b, out1, out2, n);
}

} // namespace PatchEngine
