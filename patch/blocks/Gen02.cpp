/*
 * Runs a stereo diffuser block. Each sample, both inputs are summed into the first delay line,
 * read back at a smoothed pre-delay and scaled by the input gain, then sent through two chains of
 * eight modulated allpass sections, each ending in a damping low-pass and a DC blocker. An LFO
 * advancing modulationRate cycles per second reads eight cosine-table taps whose values offset the
 * section delays in ms. prepare() must run before process(); process() works on local copies of
 * the smoothing, phase and filter state and stores them back at the end.
 */
#include "patch/blocks/Gen02.h"

#include <cmath>

namespace PatchEngine
{

namespace
{

constexpr double twoPi = 6.283185307179586;

// Entry i names the line in slot i, so the order must match the line table in the constructor;
// there is no delay_10, so slot 9 is delay_11.
const char* const gen02DataRefNames[Gen02::numDelayLines] = {
    "gen_02_delay_1_bufferobj",  "gen_02_delay_2_bufferobj",  "gen_02_delay_3_bufferobj",
    "gen_02_delay_4_bufferobj",  "gen_02_delay_5_bufferobj",  "gen_02_delay_6_bufferobj",
    "gen_02_delay_7_bufferobj",  "gen_02_delay_8_bufferobj",  "gen_02_delay_9_bufferobj",
    "gen_02_delay_11_bufferobj", "gen_02_delay_12_bufferobj", "gen_02_delay_13_bufferobj",
    "gen_02_delay_14_bufferobj", "gen_02_delay_15_bufferobj", "gen_02_delay_16_bufferobj",
    "gen_02_delay_17_bufferobj", "gen_02_delay_18_bufferobj",
};

// Positions of the taps in Gen02::lines, named after their phase offsets.
enum Tap : std::size_t
{
    // Each value is a position in the phase-offset list given to lines, so m50 = 1 picks 0.50;
    // reordering either list breaks the names.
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

const char* Gen02::dataRefName(DataRefIndex index)
{
    const DataRefIndex i = Lines::slotOf(index);
    return i < 0 ? nullptr : gen02DataRefNames[i];
}

// The section lengths were tuned as single-precision numbers; they are kept as
// exactly those values widened to double (32.869998931884766, not 32.87).
Gen02::Gen02()
    : lines({&gen_02_delay_1, &gen_02_delay_2, &gen_02_delay_3, &gen_02_delay_4, &gen_02_delay_5,
             &gen_02_delay_6, &gen_02_delay_7, &gen_02_delay_8, &gen_02_delay_9, &gen_02_delay_11,
             &gen_02_delay_12, &gen_02_delay_13, &gen_02_delay_14, &gen_02_delay_15,
             &gen_02_delay_16, &gen_02_delay_17, &gen_02_delay_18},
            0.0, 0.50, 0.12, 0.46, 0.18, 0.40, 0.25, 0.32),
      // The two chains use the taps in mirrored order, so the channels never
      // share a delay pattern.
      chainA{{{&gen_02_delay_2, 32.869998931884766, m50},
              {&gen_02_delay_3, 36.150001525878906, m46},
              {&gen_02_delay_4, 41.720001220703125, m40},
              {&gen_02_delay_5, 46.400001525878906, m32},
              {&gen_02_delay_6, 52.45000076293945, m25},
              {&gen_02_delay_7, 57.720001220703125, m18},
              {&gen_02_delay_8, 65.02999877929688, m12},
              {&gen_02_delay_9, 73.69000244140625, m0}}},
      chainB{{{&gen_02_delay_11, 30.59000015258789, m0},
              {&gen_02_delay_12, 35.45000076293945, m12},
              {&gen_02_delay_13, 38.11000061035156, m18},
              {&gen_02_delay_14, 43.56999969482422, m25},
              {&gen_02_delay_15, 49.33000183105469, m32},
              {&gen_02_delay_16, 55.75, m40},
              {&gen_02_delay_17, 62.099998474121094, m46},
              {&gen_02_delay_18, 70.12999725341797, m50}}}
{
}

// Resets parameters and smoothing, phase and chain state, but leaves the lines, the DC blockers
// and the sample rate to prepare().
void Gen02::initialize()
{
    modulationRate = 0.2;
    preDelay = 0;
    size = 0.82;
    dampingFrequency = 8000;
    modulationDepth = 1.0;
    diffusionGain = 0;
    inputGain = 0;
    smoothedSize = 0;
    smoothedPreDelay = 0;
    phase = 0;
    phaseIncrement = 0;
    outA = ChainOutput{};
    outB = ChainOutput{};
}

// Example: at rate 48000 the increment is 1/48000, so modulationRate 0.2 gives a 5 s LFO cycle; a
// zero rate yields 0 rather than dividing by zero.
void Gen02::prepare(double rate)
{
    sampleRate = rate;
    lines.prepare(rate);
    phaseIncrement = rate == 0 ? 0.0 : 1.0 / rate;
    outA.dcBlocker.reset();
    outB.dcBlocker.reset();
}

void Gen02::process(const double* a, const double* b, double* out1, double* out2, std::size_t n)
{
    lines.beginBlock();

    const double sr = sampleRate;
    // Example: 8000 Hz at 48000 gives exp(-1.047), about 0.35; a zero rate gives 1.
    const double damping = std::exp(sr == 0 ? 0.0 : -twoPi * std::fabs(dampingFrequency) / sr);
    const double targetSize = size;
    const double targetPreDelay = preDelay;
    const double depth = modulationDepth;
    const double g = diffusionGain;
    const double gain = inputGain;
    const double phaseStep = phaseIncrement * modulationRate;

    double s = smoothedSize;
    double p = smoothedPreDelay;
    double lfo = phase;
    ChainOutput stateA = outA;
    ChainOutput stateB = outB;

    // Canonical allpass: v = x + g*d goes into the line, y = d - g*v comes out.
    // Each line is read once per sample, so writing v right after its read
    // stores the same sample as writing all sixteen at the end.
    auto runChain =
        [&](const std::array<Section, sectionsPerChain>& chain, const double* mod, double x)
    {
        for (const Section& section : chain)
        {
            // Example: s = 0.82, 32.87 ms, no modulation, 48000 Hz gives about 1293.8 samples.
            const double t = (s * section.lengthMs + mod[section.tap]) * sr * 0.001;
            const double d = section.line->read(t);
            const double v = x + g * d;
            section.line->write(v);
            x = d - g * v;
        }
        return x;
    };
    // Damping low-pass, then a DC blocker.
    auto finishChain = [damping](ChainOutput& state, double y)
    {
        // damping 0 passes y through; values nearer 1 hold more of the previous output.
        state.lowpass = y + (state.lowpass - y) * damping;
        return state.dcBlocker.processSample(state.lowpass);
    };

    double mod[numTaps];
    for (std::size_t k = 0; k < n; ++k)
    {
        // Size starts from 0 after initialize() and glides toward the target with a time constant
        // of about 2000 samples.
        s = s + (targetSize - s) * 0.0005;

        const double e = wrapLfoPhase(lfo);
        // The wrap is applied at the start of the next sample, so the stored phase may exceed 1
        // between blocks.
        lfo = phaseStep + e;
        for (std::size_t i = 0; i < numTaps; ++i)
            mod[i] = lines.tap(i)(e, depth);

        // Pre-delay follows four times faster than size, about 500 samples.
        p = p + (targetPreDelay - p) * 0.002;

        // Both chains receive the same mono x0; only their lengths and tap order make the outputs
        // differ.
        gen_02_delay_1.write(a[k] + b[k]);
        const double x0 = gen_02_delay_1_read(p * sr * 0.001) * gain;

        out1[k] = finishChain(stateA, runChain(chainA, mod, x0));
        out2[k] = finishChain(stateB, runChain(chainB, mod, x0));

        lines.step();
    }

    smoothedSize = s;
    smoothedPreDelay = p;
    phase = lfo;
    outA = stateA;
    outB = stateB;
}

} // namespace PatchEngine
