#pragma once

// A straightforward sample-by-sample model of the two reverb blocks, written
// from their description. The tests run both on the same input and demand
// identical samples. It shares two things with the implementation: the maths
// functions, which every result is computed with, and the tank's graph
// (patch/blocks/TankGraph.h), the order in which the sections are wired, which
// the model runs over its own delay lines, reads, taps, section table and
// arithmetic, so that the graph is written once and everything under it is
// checked independently.

#include "engine/maths/Maths.h"
#include "patch/blocks/TankGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ReverbModel
{
namespace Maths = PatchEngine::Maths;

constexpr double kPi = 3.141592653589793;

// A delay line kept in a std::vector, positions as plain integers.
struct Line
{
    std::vector<double> memory;
    long long longest = 0; // maximum delay in samples
    unsigned mask = 0;
    long long reader = 0;
    long long writer = 0;

    void reset(double rate)
    {
        long long oneSecond = (long long)std::floor(rate);
        if (oneSecond < 2)
            oneSecond = 2;
        longest = oneSecond;
        long long n = 1;
        while (n < longest)
            n *= 2;
        memory.assign((size_t)n, 0.0);
        mask = (unsigned)(n - 1);
        if (reader >= longest || writer >= longest)
            reader = writer = 0;
    }

    void write(double v)
    {
        writer = reader;
        memory[(size_t)writer] = v;
    }

    double read(double t) const
    {
        if (t > (double)longest)
            t = (double)longest;
        else
            t = std::max(reader + 1 == writer ? 0.0 : 1.0, t);
        const double r = (double)((long long)memory.size() + reader) - t;
        const long long i = (long long)std::floor(r);
        const double f = r - (double)i;
        auto at = [&](long long j) { return memory[(size_t)(j & mask)]; };
        const double w0 = -0.1666667 * f * (1 - f) * (2 - f);
        const double w1 = 0.5 * (f + 1) * (1 - f) * (2 - f);
        const double w2 = 0.5 * f * (f + 1) * (2 - f);
        const double w3 = -0.1666667 * f * (f + 1) * (1 - f);
        return w0 * at(i) + w1 * at(i + 1) + w2 * at(i + 2) + w3 * at(i + 3);
    }

    void step()
    {
        reader = reader + 1;
        if (reader == (long long)memory.size())
            reader = 0;
    }
};

inline const std::vector<double>& cosineTable()
{
    static const std::vector<double> table = []
    {
        std::vector<double> t(16384);
        for (int i = 0; i < 16384; ++i)
            t[i] = Maths::cos(2 * kPi * i / 16384);
        return t;
    }();
    return table;
}

// Delay modulation in ms of the tap at `offset` for LFO phase e.
inline double tap(double e, double offset, double depth)
{
    const std::uint32_t u = (std::uint32_t)(std::int64_t)((e + offset) * 4294967296.0);
    const unsigned k0 = (u >> 18) & 0x3fff;
    const unsigned k1 = (k0 + 1) & 0x3fff;
    const double f = (u & 0x3ffff) * 3.81471181759574e-06;
    const auto& table = cosineTable();
    const double c = table[k0] + (table[k1] - table[k0]) * f;
    return ((c + 1) * 0.5 + 0) * depth;
}

inline double wrapPhase(double e)
{
    if (e < 0)
        e += 1;
    if (e > 1)
        e -= 1;
    return e;
}

struct TankControls
{
    double crossover = 0;
    double depth = 1.0;
    double size = 0.82;
    double rate = 0.2;
    double gain = 0;
    double loopGain = 0;
    double damping = 8000;
    double bass = 0;
};

// Two doubles side by side, one for each half of the tank.
struct Halves
{
    double h[2] = {0, 0};

    Halves() = default;
    Halves(double a, double b) : h{a, b} {}
    Halves(double v) : h{v, v} {}
    double lane0() const { return h[0]; }
    double lane1() const { return h[1]; }
    Halves swapped() const { return {h[1], h[0]}; }
    friend Halves operator+(Halves x, Halves y) { return {x.h[0] + y.h[0], x.h[1] + y.h[1]}; }
    friend Halves operator-(Halves x, Halves y) { return {x.h[0] - y.h[0], x.h[1] - y.h[1]}; }
    friend Halves operator*(Halves x, Halves y) { return {x.h[0] * y.h[0], x.h[1] * y.h[1]}; }
};

// The cross-coupled tank. Lines are indexed 1..13 as in their names.
struct Tank
{
    using Section = PatchEngine::TankSections::Section;

    TankControls in;
    double SR = 44100;
    double increment = 0;
    Line DL[14];
    Line dlL[14];
    double s1 = 0, s2 = 0, phase = 0;
    PatchEngine::TankGraphState<Halves> state;

    // Each section's line (its number in DL and dlL), length in ms at size 1 in half 1 and
    // half 2, tap offset and allpass gain; the trailing allpasses read their length short of
    // the loop allpass.
    struct SectionRow
    {
        int line;
        double C1, C2, offset, g;
    };
    static const SectionRow& row(Section s)
    {
        static const SectionRow rows[] = {
            {4, 8, 8, 0.25, 0.3},    {5, 12, 12, 0.32, 0.3},  {6, 4, 3.9, 0.40, 0},
            {7, 17, 31, 0.46, 0},    {10, 87, 43, 0.40, 0.5}, {11, 62, 44, 0.46, 0.25},
            {8, 31, 17, 0.50, 0},    {9, 3, 8, 0.32, 0},      {1, 120, 111, 0, 0.5},
            {2, 76, 37, 0.12, 0.25}, {3, 30, 15, 0.18, 0.25},
        };
        return rows[s];
    }

    void prepare(double rate)
    {
        SR = rate;
        for (int i = 1; i <= 13; ++i)
        {
            DL[i].reset(rate);
            dlL[i].reset(rate);
        }
        increment = rate == 0 ? 0 : 1 / rate;
    }

    double ms(double s, double C, double m) const { return ((s * C + m) * SR) / 1000; }

    static double allpass(Line& D, double g, double t, double x)
    {
        const double d = D.read(t);
        const double y = d - g * x;
        D.write(x + g * y);
        return y;
    }

    static double plain(Line& D, double t, double x)
    {
        D.write(x);
        return D.read(t);
    }

    // What the graph asks of a section, run in both halves on the model's own lines.
    struct Run
    {
        Tank& tank;
        double e; // LFO phase of this sample

        Line& line(int half, Section s) { return (half == 0 ? tank.DL : tank.dlL)[row(s).line]; }
        double delay(int half, Section s) const
        {
            const double size = half == 0 ? tank.s1 : tank.s2;
            const auto& r = row(s);
            const double t =
                tank.ms(size, half == 0 ? r.C1 : r.C2, tap(e, r.offset, tank.in.depth));
            if (s != PatchEngine::TankSections::trailingAllpass1 &&
                s != PatchEngine::TankSections::trailingAllpass2)
                return t;
            return delay(half, PatchEngine::TankSections::loopAllpass) - t;
        }
        Halves allpass(Section s, Halves x)
        {
            return {Tank::allpass(line(0, s), row(s).g, delay(0, s), x.h[0]),
                    Tank::allpass(line(1, s), row(s).g, delay(1, s), x.h[1])};
        }
        Halves delay(Section s, Halves x)
        {
            return {plain(line(0, s), delay(0, s), x.h[0]), plain(line(1, s), delay(1, s), x.h[1])};
        }
        // Read again once written, and the written sample replaced by what that read gives.
        Halves loopAllpass(Halves x)
        {
            const Section s = PatchEngine::TankSections::loopAllpass;
            const Halves y = allpass(s, x);
            for (int half = 0; half < 2; ++half)
            {
                Line& D = line(half, s);
                const double again = D.read(delay(half, s));
                D.memory[(size_t)D.writer] = x.h[half] + 0.5 * (again - 0.5 * x.h[half]);
            }
            return y;
        }
    };

    // The block's coefficients, under the names the graph reads.
    struct Coefficients
    {
        double damping, allpass, lowpass, loopGain, bassGain, inputGain;
        bool holdsLevel = false;
        static constexpr double wetFromDelay1 = 0.34, wetFromDelay3 = 0.14,
                                wetFromTrailingAllpass2 = 0.14;
    };
    Coefficients coefficients() const
    {
        Coefficients c;
        c.damping = Maths::exp(SR == 0 ? 0 : -2 * kPi * std::fabs(in.damping) / SR);
        const double fc = std::min(std::max(in.crossover, 0.0), SR / 4);
        const double omega = SR == 0 ? 0 : 2 * kPi * fc / SR;
        const double A = Maths::cos(omega) == 0 ? 0 : (Maths::sin(omega) - 1) / Maths::cos(omega);
        c.allpass = std::max(-1.0, std::min(1.0, A));
        const double t = Maths::tan(SR == 0 ? 0 : kPi * fc / SR);
        c.lowpass = 1 + t == 0 ? 0 : t / (1 + t);
        c.loopGain = in.loopGain;
        c.bassGain = in.bass * in.loopGain;
        c.inputGain = in.gain;
        return c;
    }

    void tick(double x1, double x2, double& wet1, double& wet2, double& decay)
    {
        const double L = Maths::log10(std::max(1e-10, 0.93 * in.loopGain));

        s1 = s1 + (in.size - s1) * (s1 < in.size ? 0.0005 : 0.0006666666666666666);
        s2 = s2 + (in.size - s2) * 0.0005;

        const double e = wrapPhase(phase);
        phase = e + increment * in.rate;

        decay = L == 0 ? 0 : ((s1 * 450) / 1000) * (-3) / L;

        Run run{*this, e};
        const Halves wet = PatchEngine::tankGraph(run, coefficients(), state, Halves(x1, x2));
        wet1 = wet.h[0];
        wet2 = wet.h[1];

        for (int i = 1; i <= 13; ++i)
            DL[i].step();
        for (int i = 1; i <= 13; ++i)
            dlL[i].step();
    }
};

struct InputControls
{
    double rate = 0.2;
    double preDelay = 0;
    double size = 0.82;
    double damping = 8000;
    double depth = 1.0;
    double g = 0;
    double gain = 0;
};

// Pre-delay and the two diffuser chains.
struct Diffuser
{
    InputControls in;
    double SR = 44100;
    double increment = 0;
    Line pre;
    Line A[8];
    Line B[8];
    double s = 0, p = 0, phase = 0;
    double lpA = 0, lpB = 0, xPrevA = 0, yPrevA = 0, xPrevB = 0, yPrevB = 0;

    void prepare(double rate)
    {
        SR = rate;
        pre.reset(rate);
        for (int i = 0; i < 8; ++i)
        {
            A[i].reset(rate);
            B[i].reset(rate);
        }
        increment = rate == 0 ? 0 : 1 / rate;
        xPrevA = yPrevA = xPrevB = yPrevB = 0;
    }

    void tick(double a, double b, double& out1, double& out2)
    {
        static const double lengthA[8] = {
            32.869998931884766, 36.150001525878906, 41.720001220703125, 46.400001525878906,
            52.45000076293945,  57.720001220703125, 65.02999877929688,  73.69000244140625};
        static const double offsetA[8] = {0.50, 0.46, 0.40, 0.32, 0.25, 0.18, 0.12, 0};
        static const double lengthB[8] = {30.59000015258789,  35.45000076293945, 38.11000061035156,
                                          43.56999969482422,  49.33000183105469, 55.75,
                                          62.099998474121094, 70.12999725341797};
        static const double offsetB[8] = {0, 0.12, 0.18, 0.25, 0.32, 0.40, 0.46, 0.50};

        const double ad = Maths::exp(SR == 0 ? 0 : -2 * kPi * std::fabs(in.damping) / SR);

        s = s + (in.size - s) * 0.0005;
        const double e = wrapPhase(phase);
        phase = increment * in.rate + e;
        p = p + (in.preDelay - p) * 0.002;

        pre.write(a + b);
        const double x0 = pre.read(p * SR * 0.001) * in.gain;

        double vA[8], vB[8];
        double x = x0;
        for (int i = 0; i < 8; ++i)
        {
            const double d =
                A[i].read((s * lengthA[i] + tap(e, offsetA[i], in.depth)) * SR * 0.001);
            vA[i] = x + in.g * d;
            x = d - in.g * vA[i];
        }
        lpA = x + (lpA - x) * ad;
        out1 = yPrevA * 0.9997 + (lpA - xPrevA);
        xPrevA = lpA;
        yPrevA = out1;

        x = x0;
        for (int i = 0; i < 8; ++i)
        {
            const double d =
                B[i].read((s * lengthB[i] + tap(e, offsetB[i], in.depth)) * SR * 0.001);
            vB[i] = x + in.g * d;
            x = d - in.g * vB[i];
        }
        lpB = x + (lpB - x) * ad;
        out2 = yPrevB * 0.9997 + (lpB - xPrevB);
        xPrevB = lpB;
        yPrevB = out2;

        // All sixteen section inputs are stored at the end of the sample.
        for (int i = 0; i < 8; ++i)
        {
            A[i].write(vA[i]);
            B[i].write(vB[i]);
        }
        pre.step();
        for (int i = 0; i < 8; ++i)
        {
            A[i].step();
            B[i].step();
        }
    }
};

} // namespace ReverbModel
