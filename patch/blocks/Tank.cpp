#include "patch/blocks/Tank.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PatchEngine
{

namespace
{

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

const char* const gen01DataRefNames[Tank::numDelayLines] = {
    "gen_01_DL1_bufferobj",   "gen_01_DL2_bufferobj",   "gen_01_DL3_bufferobj",
    "gen_01_DL4_bufferobj",   "gen_01_DL5_bufferobj",   "gen_01_DL6_bufferobj",
    "gen_01_DL7_bufferobj",   "gen_01_DL8_bufferobj",   "gen_01_DL9_bufferobj",
    "gen_01_DL10_bufferobj",  "gen_01_DL11_bufferobj",  "gen_01_DL12_bufferobj",
    "gen_01_DL13_bufferobj",  "gen_01_dlL1_bufferobj",  "gen_01_dlL2_bufferobj",
    "gen_01_dlL3_bufferobj",  "gen_01_dlL4_bufferobj",  "gen_01_dlL5_bufferobj",
    "gen_01_dlL6_bufferobj",  "gen_01_dlL7_bufferobj",  "gen_01_dlL8_bufferobj",
    "gen_01_dlL9_bufferobj",  "gen_01_dlL10_bufferobj", "gen_01_dlL11_bufferobj",
    "gen_01_dlL12_bufferobj", "gen_01_dlL13_bufferobj",
};

// Two lines side by side: lane 0 in half 1, lane 1 in half 2.
struct LinePair
{
    DelayLine& half1;
    DelayLine& half2;

    DoublePair read(DoublePair t, DoublePair* first = nullptr) const
    {
        return readPair(half1, half2, t, first);
    }
    void write(DoublePair v) const
    {
        half1.write(v.lane0());
        half2.write(v.lane1());
    }
    void step() const
    {
        half1.step();
        half2.step();
    }
};

// The tank's allpass form: the line stores x + g*y, a signal that differs from
// the canonical form's once the delay is modulated. Each line serves one
// section, so the section advances it once done; `afterWrite` gets a last look
// at the lines before that, with the floor positions the read started from.
template <typename AfterWrite>
inline DoublePair allpass(const LinePair& lines, double g, DoublePair t, DoublePair x,
                          AfterWrite&& afterWrite)
{
    DoublePair first;
    const DoublePair d = lines.read(t, &first);
    const DoublePair y = d - g * x;
    lines.write(x + g * y);
    afterWrite(first);
    lines.step();
    return y;
}

inline DoublePair allpass(const LinePair& lines, double g, DoublePair t, DoublePair x)
{
    return allpass(lines, g, t, x, [](DoublePair) {});
}

// Plain delay: written first, so a read one sample back returns this very input.
inline DoublePair delay(const LinePair& lines, DoublePair t, DoublePair x)
{
    lines.write(x);
    const DoublePair d = lines.read(t);
    lines.step();
    return d;
}

// The section lengths in ms at size 1, lane 0 for half 1 and lane 1 for half
// 2, named after their lines; dl1 is the length of the whole loop, dl2 and dl3
// are read that much shorter.
struct Lengths
{
    DoublePair dl1, dl2, dl3, dl4, dl5, dl6, dl7, dl8, dl9, dl10, dl11;
};

} // namespace

const char* Tank::dataRefName(DataRefIndex index)
{
    const DataRefIndex i = Lines::slotOf(index);
    return i < 0 ? nullptr : gen01DataRefNames[i];
}

Tank::Tank()
    : lines({&gen_01_DL1,   &gen_01_DL2,  &gen_01_DL3,  &gen_01_DL4,  &gen_01_DL5,   &gen_01_DL6,
             &gen_01_DL7,   &gen_01_DL8,  &gen_01_DL9,  &gen_01_DL10, &gen_01_DL11,  &gen_01_DL12,
             &gen_01_DL13,  &gen_01_dlL1, &gen_01_dlL2, &gen_01_dlL3, &gen_01_dlL4,  &gen_01_dlL5,
             &gen_01_dlL6,  &gen_01_dlL7, &gen_01_dlL8, &gen_01_dlL9, &gen_01_dlL10, &gen_01_dlL11,
             &gen_01_dlL12, &gen_01_dlL13},
            0.0, 0.12, 0.18, 0.25, 0.32, 0.40, 0.46, 0.50)
{
}

void Tank::initialize()
{
    crossoverFrequency = 0;
    modulationDepth = 1.0;
    size = 0.82;
    modulationRate = 0.2;
    inputGain = 0;
    feedback = 0;
    dampingFrequency = 8000;
    bassMultiplier = 0;
    s1 = 0;
    s2 = 0;
    phase = 0;
    phaseIncrement = 0;
    half1 = Half{};
    half2 = Half{};
}

void Tank::prepare(double rate)
{
    sampleRate = rate;
    lines.prepare(rate);
    phaseIncrement = rate == 0 ? 0.0 : 1.0 / rate;
}

Tank::Coefficients Tank::computeCoefficients() const
{
    const double sr = sampleRate;
    Coefficients c;
    c.damping = std::exp(sr == 0 ? 0.0 : -twoPi * std::fabs(dampingFrequency) / sr);

    const double fc = std::min(std::max(crossoverFrequency, 0.0), sr / 4);
    const double omega = sr == 0 ? 0.0 : twoPi * fc / sr;
    const double cosOmega = std::cos(omega);
    const double a = cosOmega == 0 ? 0.0 : (std::sin(omega) - 1) / cosOmega;
    c.allpass = std::min(std::max(a, -1.0), 1.0);
    const double t = std::tan(sr == 0 ? 0.0 : pi * fc / sr);
    c.lowpass = (1 + t) == 0 ? 0.0 : t / (1 + t);

    c.feedback = feedback;
    c.bassGain = bassMultiplier * feedback;
    c.decayLog = std::log10(std::max(1e-10, 0.93 * feedback));
    return c;
}

void Tank::process(const double* x1, const double* x2, double* wet1, double* wet2, double* decay,
                    std::size_t n)
{
    lines.beginBlock();

    const Coefficients c = computeCoefficients();
    const LinePair dl1{gen_01_DL1, gen_01_dlL1}, dl2{gen_01_DL2, gen_01_dlL2},
        dl3{gen_01_DL3, gen_01_dlL3}, dl4{gen_01_DL4, gen_01_dlL4}, dl5{gen_01_DL5, gen_01_dlL5},
        dl6{gen_01_DL6, gen_01_dlL6}, dl7{gen_01_DL7, gen_01_dlL7}, dl8{gen_01_DL8, gen_01_dlL8},
        dl9{gen_01_DL9, gen_01_dlL9}, dl10{gen_01_DL10, gen_01_dlL10},
        dl11{gen_01_DL11, gen_01_dlL11};
    const Lengths ms{{120, 111}, {76, 37}, {30, 15}, {8, 8},   {12, 12}, {4, 3.9},
                     {17, 31},   {31, 17}, {3, 8},   {87, 43}, {62, 44}};
    const double sr = sampleRate;
    const double target = size;
    const double depth = modulationDepth;
    const double gain = inputGain;
    const double phaseStep = phaseIncrement * modulationRate;

    double size1 = s1;
    double size2 = s2;
    double lfo = phase;
    // Lane 0 is half 1, lane 1 half 2.
    DoublePair damped(half1.damped, half2.damped);
    DoublePair feedbackOut(half1.feedbackOut, half2.feedbackOut);
    DoublePair allpassState(half1.allpass, half2.allpass);
    DoublePair low1(half1.low1, half2.low1);
    DoublePair low2(half1.low2, half2.low2);

    // The decay estimate depends on s1 alone: recomputed only when s1 moves.
    double decayOf = 0.0;
    double decayOfSize = std::numeric_limits<double>::quiet_NaN();

    for (std::size_t k = 0; k < n; ++k)
    {
        // Half 1 follows a shrinking room faster than a growing one.
        size1 = size1 + (target - size1) * (size1 < target ? 0.0005 : 0.0006666666666666666);
        size2 = size2 + (target - size2) * 0.0005;
        const DoublePair s(size1, size2);

        const double e = wrapLfoPhase(lfo);
        lfo = e + phaseStep;
        const double m0 = lines.tap(0)(e, depth);
        const double m12 = lines.tap(1)(e, depth);
        const double m18 = lines.tap(2)(e, depth);
        const double m25 = lines.tap(3)(e, depth);
        const double m32 = lines.tap(4)(e, depth);
        const double m40 = lines.tap(5)(e, depth);
        const double m46 = lines.tap(6)(e, depth);
        const double m50 = lines.tap(7)(e, depth);

        // Time for a 450*s1 ms loop with gain 0.93*feedback to fall by 60 dB.
        if (!(size1 == decayOfSize))
        {
            decayOf = c.decayLog == 0 ? 0.0 : ((size1 * 450) / 1000) * -3 / c.decayLog;
            decayOfSize = size1;
        }
        decay[k] = decayOf;

        // Each half takes the other's damped feedback of the previous sample.
        const DoublePair crossed = feedbackOut.swapped();
        damped = (damped - crossed) * c.damping + crossed;

        // Milliseconds to samples: multiply by the rate first, then divide.
        auto samples = [&](DoublePair lengths, double mod)
        { return ((s * lengths + mod) * sr) / 1000; };

        const DoublePair q = DoublePair(x1[k], x2[k]) * gain + damped;
        DoublePair y = allpass(dl4, 0.3, samples(ms.dl4, m25), q);
        y = allpass(dl5, 0.3, samples(ms.dl5, m32), y);
        const DoublePair d6 = delay(dl6, samples(ms.dl6, m40), y);
        const DoublePair d7 = delay(dl7, samples(ms.dl7, m46), d6);
        y = allpass(dl10, 0.5, samples(ms.dl10, m40), d7);
        y = allpass(dl11, 0.25, samples(ms.dl11, m46), y);
        const DoublePair d8 = delay(dl8, samples(ms.dl8, m50), y);
        const DoublePair x = delay(dl9, samples(ms.dl9, m32), d8);
        const DoublePair t1 = samples(ms.dl1, m0);
        // DL1 and dlL1 are looked at a second time, which can differ from the
        // first read only if that read was clamped differently or saw the
        // sample just written: only while the delay is a few samples short,
        // right after start-up. DL2 and DL3, in between in the loop's order,
        // are other lines, so the second look can follow the write at once.
        const DoublePair lowest(gen_01_DL1.lowestDelay(), gen_01_dlL1.lowestDelay());
        auto lookAgain = [](DelayLine& line, double lowestBefore, double from, double t, double in)
        {
            if (lowestBefore == 1.0 && !line.mayOverlapWrite(from))
                return;
            const double again = line.read(t);
            line.overwrite(in + 0.5 * (again - 0.5 * in));
        };
        y = allpass(dl1, 0.5, t1, x,
                    [&](DoublePair first)
                    {
                        lookAgain(gen_01_DL1, lowest.lane0(), first.lane0(), t1.lane0(), x.lane0());
                        lookAgain(gen_01_dlL1, lowest.lane1(), first.lane1(), t1.lane1(),
                                  x.lane1());
                    });
        y = allpass(dl2, 0.25, t1 - samples(ms.dl2, m12), y);
        const DoublePair y3 = allpass(dl3, 0.25, t1 - samples(ms.dl3, m18), y);

        const DoublePair wet = 0.34 * d6 + 0.14 * d8 + 0.14 * y3;
        wet1[k] = std::tanh(wet.lane0());
        wet2[k] = std::tanh(wet.lane1());

        // First-order allpass and two trapezoidal one-poles split the band; the
        // high band is the allpass minus the low band, so the two sum flat.
        const DoublePair w = c.allpass * allpassState + y3;
        const DoublePair ap = allpassState - c.allpass * w;
        allpassState = w;
        const DoublePair delta1 = (y3 - low1) * c.lowpass;
        const DoublePair l1 = low1 + delta1;
        low1 = l1 + delta1;
        const DoublePair delta2 = (l1 - low2) * c.lowpass;
        const DoublePair l2 = low2 + delta2;
        low2 = l2 + delta2;
        const DoublePair saturating = (ap - l2) * c.feedback + c.bassGain * l2;
        feedbackOut = DoublePair(std::tanh(saturating.lane0()), std::tanh(saturating.lane1()));

        // The lines that carry no signal still advance with the others.
        gen_01_DL12.step();
        gen_01_DL13.step();
        gen_01_dlL12.step();
        gen_01_dlL13.step();
    }

    s1 = size1;
    s2 = size2;
    phase = lfo;
    half1 =
        Half{damped.lane0(), feedbackOut.lane0(), allpassState.lane0(), low1.lane0(), low2.lane0()};
    half2 =
        Half{damped.lane1(), feedbackOut.lane1(), allpassState.lane1(), low1.lane1(), low2.lane1()};
}

} // namespace PatchEngine
