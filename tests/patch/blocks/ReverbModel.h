#pragma once

// A straightforward sample-by-sample model of the two reverb blocks, written
// from their description and sharing no code with the implementation but the
// maths functions, which every result is computed with. The tests run both on
// the same input and demand identical samples.

#include "engine/maths/Maths.h"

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
    double feedback = 0;
    double damping = 8000;
    double bass = 0;
};

// The cross-coupled tank. Lines are indexed 1..13 as in their names.
struct Tank
{
    TankControls in;
    double SR = 44100;
    double increment = 0;
    Line DL[14];
    Line dlL[14];
    double s1 = 0, s2 = 0, phase = 0;
    double p1 = 0, p2 = 0, f1 = 0, f2 = 0;
    double ap1 = 0, ap2 = 0, lpA1 = 0, lpB1 = 0, lpA2 = 0, lpB2 = 0;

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

    // Crossover and saturation of one half, from its last allpass output y3.
    double feedbackOut(double y3, double& z, double& lp1, double& lp2) const
    {
        const double fc = std::min(std::max(in.crossover, 0.0), SR / 4);
        const double omega = SR == 0 ? 0 : 2 * kPi * fc / SR;
        double A = Maths::cos(omega) == 0 ? 0 : (Maths::sin(omega) - 1) / Maths::cos(omega);
        A = std::max(-1.0, std::min(1.0, A));
        const double t = Maths::tan(SR == 0 ? 0 : kPi * fc / SR);
        const double G = 1 + t == 0 ? 0 : t / (1 + t);
        const double B = in.bass * in.feedback;

        const double w = A * z + y3;
        const double ap = z - A * w;
        z = w;
        const double d1 = (y3 - lp1) * G;
        const double l1 = lp1 + d1;
        lp1 = l1 + d1;
        const double d2 = (l1 - lp2) * G;
        const double l2 = lp2 + d2;
        lp2 = l2 + d2;
        return Maths::tanh((ap - l2) * in.feedback + B * l2);
    }

    void tick(double x1, double x2, double& wet1, double& wet2, double& decay)
    {
        const double a = Maths::exp(SR == 0 ? 0 : -2 * kPi * std::fabs(in.damping) / SR);
        const double L = Maths::log10(std::max(1e-10, 0.93 * in.feedback));

        s1 = s1 + (in.size - s1) * (s1 < in.size ? 0.0005 : 0.0006666666666666666);
        s2 = s2 + (in.size - s2) * 0.0005;

        const double e = wrapPhase(phase);
        phase = e + increment * in.rate;
        const double m0 = tap(e, 0, in.depth), m12 = tap(e, 0.12, in.depth),
                     m18 = tap(e, 0.18, in.depth), m25 = tap(e, 0.25, in.depth),
                     m32 = tap(e, 0.32, in.depth), m40 = tap(e, 0.40, in.depth),
                     m46 = tap(e, 0.46, in.depth), m50 = tap(e, 0.50, in.depth);

        decay = L == 0 ? 0 : ((s1 * 450) / 1000) * (-3) / L;

        p2 = (p2 - f1) * a + f1;
        p1 = (p1 - f2) * a + f2;

        {
            const double q = x1 * in.gain + p1;
            const double o5a = allpass(DL[4], 0.3, ms(s1, 8, m25), q);
            const double o5b = allpass(DL[5], 0.3, ms(s1, 12, m32), o5a);
            const double d6 = plain(DL[6], ms(s1, 4, m40), o5b);
            const double o5d = plain(DL[7], ms(s1, 17, m46), d6);
            const double o5e = allpass(DL[10], 0.5, ms(s1, 87, m40), o5d);
            const double o5f = allpass(DL[11], 0.25, ms(s1, 62, m46), o5e);
            const double d8 = plain(DL[8], ms(s1, 31, m50), o5f);
            const double x = plain(DL[9], ms(s1, 3, m32), d8);
            const double T1 = ms(s1, 120, m0);
            const double o5i = allpass(DL[1], 0.5, T1, x);
            const double o5j = allpass(DL[2], 0.25, T1 - ms(s1, 76, m12), o5i);
            const double y3 = allpass(DL[3], 0.25, T1 - ms(s1, 30, m18), o5j);
            const double again = DL[1].read(T1);
            DL[1].memory[(size_t)DL[1].writer] = x + 0.5 * (again - 0.5 * x);
            wet1 = Maths::tanh(0.34 * d6 + 0.14 * d8 + 0.14 * y3);
            f1 = feedbackOut(y3, ap1, lpA1, lpB1);
        }
        {
            const double q = x2 * in.gain + p2;
            const double o8a = allpass(dlL[4], 0.3, ms(s2, 8, m25), q);
            const double o8b = allpass(dlL[5], 0.3, ms(s2, 12, m32), o8a);
            const double d6 = plain(dlL[6], ms(s2, 3.9, m40), o8b);
            const double o8d = plain(dlL[7], ms(s2, 31, m46), d6);
            const double o8e = allpass(dlL[10], 0.5, ms(s2, 43, m40), o8d);
            const double o8f = allpass(dlL[11], 0.25, ms(s2, 44, m46), o8e);
            const double d8 = plain(dlL[8], ms(s2, 17, m50), o8f);
            const double x = plain(dlL[9], ms(s2, 8, m32), d8);
            const double T2 = ms(s2, 111, m0);
            const double o8i = allpass(dlL[1], 0.5, T2, x);
            const double o8j = allpass(dlL[2], 0.25, T2 - ms(s2, 37, m12), o8i);
            const double y3 = allpass(dlL[3], 0.25, T2 - ms(s2, 15, m18), o8j);
            const double again = dlL[1].read(T2);
            dlL[1].memory[(size_t)dlL[1].writer] = x + 0.5 * (again - 0.5 * x);
            wet2 = Maths::tanh(0.34 * d6 + 0.14 * d8 + 0.14 * y3);
            f2 = feedbackOut(y3, ap2, lpA2, lpB2);
        }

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
