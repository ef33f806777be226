#include "patch/blocks/InputDiffuser.h"

#include <cmath>

namespace PatchEngine
{

namespace
{

constexpr double twoPi = 6.283185307179586;

const char* const gen02DataRefNames[InputDiffuser::numDelayLines] = {
    "gen_02_delay_1_bufferobj",  "gen_02_delay_2_bufferobj",  "gen_02_delay_3_bufferobj",
    "gen_02_delay_4_bufferobj",  "gen_02_delay_5_bufferobj",  "gen_02_delay_6_bufferobj",
    "gen_02_delay_7_bufferobj",  "gen_02_delay_8_bufferobj",  "gen_02_delay_9_bufferobj",
    "gen_02_delay_11_bufferobj", "gen_02_delay_12_bufferobj", "gen_02_delay_13_bufferobj",
    "gen_02_delay_14_bufferobj", "gen_02_delay_15_bufferobj", "gen_02_delay_16_bufferobj",
    "gen_02_delay_17_bufferobj", "gen_02_delay_18_bufferobj",
};

// Positions of the taps in InputDiffuser::lines, named after their phase offsets.
enum Tap : std::size_t
{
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
    const DataRefIndex i = Lines::slotOf(index);
    return i < 0 ? nullptr : gen02DataRefNames[i];
}

// The section lengths were tuned as single-precision numbers; they are kept as
// exactly those values widened to double (32.869998931884766, not 32.87).
InputDiffuser::InputDiffuser()
    : lines({&gen_02_delay_1, &gen_02_delay_2, &gen_02_delay_3, &gen_02_delay_4, &gen_02_delay_5,
             &gen_02_delay_6, &gen_02_delay_7, &gen_02_delay_8, &gen_02_delay_9, &gen_02_delay_11,
             &gen_02_delay_12, &gen_02_delay_13, &gen_02_delay_14, &gen_02_delay_15,
             &gen_02_delay_16, &gen_02_delay_17, &gen_02_delay_18},
            0.0, 0.50, 0.12, 0.46, 0.18, 0.40, 0.25, 0.32),
      // The two chains use the taps in mirrored order, so the channels never
      // share a delay pattern.
      sections{
          {{&gen_02_delay_2, &gen_02_delay_11, {32.869998931884766, 30.59000015258789}, m50, m0},
           {&gen_02_delay_3, &gen_02_delay_12, {36.150001525878906, 35.45000076293945}, m46, m12},
           {&gen_02_delay_4, &gen_02_delay_13, {41.720001220703125, 38.11000061035156}, m40, m18},
           {&gen_02_delay_5, &gen_02_delay_14, {46.400001525878906, 43.56999969482422}, m32, m25},
           {&gen_02_delay_6, &gen_02_delay_15, {52.45000076293945, 49.33000183105469}, m25, m32},
           {&gen_02_delay_7, &gen_02_delay_16, {57.720001220703125, 55.75}, m18, m40},
           {&gen_02_delay_8, &gen_02_delay_17, {65.02999877929688, 62.099998474121094}, m12, m46},
           {&gen_02_delay_9, &gen_02_delay_18, {73.69000244140625, 70.12999725341797}, m0, m50}}}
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
    smoothedSize = 0;
    smoothedPreDelay = 0;
    phase = 0;
    phaseIncrement = 0;
    outA = ChainOutput{};
    outB = ChainOutput{};
}

void InputDiffuser::prepare(double rate)
{
    sampleRate = rate;
    lines.prepare(rate);
    phaseIncrement = rate == 0 ? 0.0 : 1.0 / rate;
    outA.dcBlocker.reset();
    outB.dcBlocker.reset();
}

void InputDiffuser::process(const double* a, const double* b, double* out1, double* out2, std::size_t n)
{
    lines.beginBlock();

    const double sr = sampleRate;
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
    // Lane 0 is chain A, lane 1 chain B.
    DoublePair lowpass(outA.lowpass, outB.lowpass);
    DcBlocker blockerA = outA.dcBlocker;
    DcBlocker blockerB = outB.dcBlocker;

    double mod[numTaps];
    for (std::size_t k = 0; k < n; ++k)
    {
        s = s + (targetSize - s) * 0.0005;

        const double e = wrapLfoPhase(lfo);
        lfo = phaseStep + e;
        for (std::size_t i = 0; i < numTaps; ++i)
            mod[i] = lines.tap(i)(e, depth);

        p = p + (targetPreDelay - p) * 0.002;

        gen_02_delay_1.write(a[k] + b[k]);
        const double x0 = gen_02_delay_1_read(p * sr * 0.001) * gain;
        gen_02_delay_1.step();

        // Canonical allpass: v = x + g*d goes into the line, y = d - g*v comes
        // out. Each line is read once per sample, so writing v right after its
        // read stores the same sample as writing all sixteen at the end.
        DoublePair y = x0;
        for (const SectionPair& section : sections)
        {
            const DoublePair t =
                (s * section.lengthMs + DoublePair(mod[section.tapA], mod[section.tapB])) * sr *
                0.001;
            const DoublePair d = readPair(*section.lineA, *section.lineB, t);
            const DoublePair v = y + g * d;
            section.lineA->write(v.lane0());
            section.lineB->write(v.lane1());
            // Each line serves one section: done for this sample.
            section.lineA->step();
            section.lineB->step();
            y = d - g * v;
        }

        // Damping low-pass, then a DC blocker.
        lowpass = y + (lowpass - y) * damping;
        out1[k] = blockerA.processSample(lowpass.lane0());
        out2[k] = blockerB.processSample(lowpass.lane1());
    }

    smoothedSize = s;
    smoothedPreDelay = p;
    phase = lfo;
    outA = ChainOutput{lowpass.lane0(), blockerA};
    outB = ChainOutput{lowpass.lane1(), blockerB};
}

} // namespace PatchEngine
