#include "patch/blocks/Gen01.h"

#include <algorithm>
#include <cmath>

namespace PatchEngine
{

namespace
{

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

const char* const gen01DataRefNames[Gen01::numDelayLines] = {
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

// The tank's allpass form: the line stores x + g*y, a signal that differs from
// the canonical form's once the delay is modulated.
inline double allpass(DelayLine& line, double g, double t, double x)
{
    const double d = line.read(t);
    const double y = d - g * x;
    line.write(x + g * y);
    return y;
}

// Plain delay: written first, so a read one sample back returns this very input.
inline double delay(DelayLine& line, double t, double x)
{
    line.write(x);
    return line.read(t);
}

// The section lengths of a half in ms at size 1, named after their lines; dl1
// is the length of the whole loop, dl2 and dl3 are read that much shorter.
struct HalfLengths
{
    double dl1, dl2, dl3, dl4, dl5, dl6, dl7, dl8, dl9, dl10, dl11;
};
constexpr HalfLengths half1Lengths{120, 76, 30, 8, 12, 4, 17, 31, 3, 87, 62};
constexpr HalfLengths half2Lengths{111, 37, 15, 8, 12, 3.9, 31, 17, 8, 43, 44};

} // namespace

const char* Gen01::dataRefName(DataRefIndex index)
{
    const DataRefIndex i = Lines::slotOf(index);
    return i < 0 ? nullptr : gen01DataRefNames[i];
}

Gen01::Gen01()
    : lines({&gen_01_DL1,   &gen_01_DL2,  &gen_01_DL3,  &gen_01_DL4,  &gen_01_DL5,   &gen_01_DL6,
             &gen_01_DL7,   &gen_01_DL8,  &gen_01_DL9,  &gen_01_DL10, &gen_01_DL11,  &gen_01_DL12,
             &gen_01_DL13,  &gen_01_dlL1, &gen_01_dlL2, &gen_01_dlL3, &gen_01_dlL4,  &gen_01_dlL5,
             &gen_01_dlL6,  &gen_01_dlL7, &gen_01_dlL8, &gen_01_dlL9, &gen_01_dlL10, &gen_01_dlL11,
             &gen_01_dlL12, &gen_01_dlL13},
            0.0, 0.12, 0.18, 0.25, 0.32, 0.40, 0.46, 0.50)
{
}

void Gen01::initialize()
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

void Gen01::prepare(double rate)
{
    sampleRate = rate;
    lines.prepare(rate);
    phaseIncrement = rate == 0 ? 0.0 : 1.0 / rate;
}

Gen01::Coefficients Gen01::computeCoefficients() const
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

double Gen01::feedbackOf(Half& half, double y3, const Coefficients& c)
{
    // First-order allpass and two trapezoidal one-poles split the band; the
    // high band is the allpass minus the low band, so the two sum flat.
    const double w = c.allpass * half.allpass + y3;
    const double ap = half.allpass - c.allpass * w;
    half.allpass = w;

    const double delta1 = (y3 - half.low1) * c.lowpass;
    const double l1 = half.low1 + delta1;
    half.low1 = l1 + delta1;
    const double delta2 = (l1 - half.low2) * c.lowpass;
    const double l2 = half.low2 + delta2;
    half.low2 = l2 + delta2;

    return std::tanh((ap - l2) * c.feedback + c.bassGain * l2);
}

void Gen01::process(const double* x1, const double* x2, double* wet1, double* wet2, double* decay,
                    std::size_t n)
{
    lines.beginBlock();

    const Coefficients c = computeCoefficients();
    DelayLine* const half1Lines[] = {&gen_01_DL1, &gen_01_DL2,  &gen_01_DL3, &gen_01_DL4,
                                     &gen_01_DL5, &gen_01_DL6,  &gen_01_DL7, &gen_01_DL8,
                                     &gen_01_DL9, &gen_01_DL10, &gen_01_DL11};
    DelayLine* const half2Lines[] = {&gen_01_dlL1, &gen_01_dlL2,  &gen_01_dlL3, &gen_01_dlL4,
                                     &gen_01_dlL5, &gen_01_dlL6,  &gen_01_dlL7, &gen_01_dlL8,
                                     &gen_01_dlL9, &gen_01_dlL10, &gen_01_dlL11};
    const double sr = sampleRate;
    const double target = size;
    const double depth = modulationDepth;
    const double gain = inputGain;
    const double phaseStep = phaseIncrement * modulationRate;

    double size1 = s1;
    double size2 = s2;
    double lfo = phase;
    Half h1 = half1;
    Half h2 = half2;

    // Milliseconds to samples: multiply by the rate first, then divide.
    auto samples = [sr](double s, double ms, double mod) { return ((s * ms + mod) * sr) / 1000; };

    double m0, m12, m18, m25, m32, m40, m46, m50;
    // One half for one sample: `q` is its scaled input, `dl[j - 1]` its line DLj;
    // returns the wet output and leaves the feedback output in `h`. Forced inline
    // so that each call keeps its half's lengths as constants, as written out.
    auto runHalf = [&](DelayLine* const* dl, const HalfLengths& ms, double s, double q, Half& h)
        __attribute__((always_inline))
    {
        q = q + h.damped;
        double y = allpass(*dl[3], 0.3, samples(s, ms.dl4, m25), q);
        y = allpass(*dl[4], 0.3, samples(s, ms.dl5, m32), y);
        const double d6 = delay(*dl[5], samples(s, ms.dl6, m40), y);
        const double d7 = delay(*dl[6], samples(s, ms.dl7, m46), d6);
        y = allpass(*dl[9], 0.5, samples(s, ms.dl10, m40), d7);
        y = allpass(*dl[10], 0.25, samples(s, ms.dl11, m46), y);
        const double d8 = delay(*dl[7], samples(s, ms.dl8, m50), y);
        const double x = delay(*dl[8], samples(s, ms.dl9, m32), d8);
        const double t1 = samples(s, ms.dl1, m0);
        y = allpass(*dl[0], 0.5, t1, x);
        y = allpass(*dl[1], 0.25, t1 - samples(s, ms.dl2, m12), y);
        const double y3 = allpass(*dl[2], 0.25, t1 - samples(s, ms.dl3, m18), y);
        // A second look at DL1: differs from the first read only while the
        // delay is under three samples, right after start-up.
        const double again = dl[0]->read(t1);
        dl[0]->overwrite(x + 0.5 * (again - 0.5 * x));

        h.feedbackOut = feedbackOf(h, y3, c);
        return std::tanh(0.34 * d6 + 0.14 * d8 + 0.14 * y3);
    };

    for (std::size_t k = 0; k < n; ++k)
    {
        // Half 1 follows a shrinking room faster than a growing one.
        size1 = size1 + (target - size1) * (size1 < target ? 0.0005 : 0.0006666666666666666);
        size2 = size2 + (target - size2) * 0.0005;

        const double e = wrapLfoPhase(lfo);
        lfo = e + phaseStep;
        m0 = lines.tap(0)(e, depth);
        m12 = lines.tap(1)(e, depth);
        m18 = lines.tap(2)(e, depth);
        m25 = lines.tap(3)(e, depth);
        m32 = lines.tap(4)(e, depth);
        m40 = lines.tap(5)(e, depth);
        m46 = lines.tap(6)(e, depth);
        m50 = lines.tap(7)(e, depth);

        // Time for a 450*s1 ms loop with gain 0.93*feedback to fall by 60 dB.
        decay[k] = c.decayLog == 0 ? 0.0 : ((size1 * 450) / 1000) * -3 / c.decayLog;

        h2.damped = (h2.damped - h1.feedbackOut) * c.damping + h1.feedbackOut;
        h1.damped = (h1.damped - h2.feedbackOut) * c.damping + h2.feedbackOut;

        wet1[k] = runHalf(half1Lines, half1Lengths, size1, x1[k] * gain, h1);
        wet2[k] = runHalf(half2Lines, half2Lengths, size2, x2[k] * gain, h2);

        lines.step();
    }

    s1 = size1;
    s2 = size2;
    phase = lfo;
    half1 = h1;
    half2 = h2;
}

} // namespace PatchEngine
