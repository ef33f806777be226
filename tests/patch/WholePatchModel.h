#pragma once

// A sample-by-sample model of the whole reverb patch, written from its description
// and sharing no code with the implementation but the maths functions: parameter routes, the
// glides, the coefficient calculator with its countdown, the biquads, the level stages, the
// equal-power mix, the DC blockers and the limiter. The two reverb blocks come from
// the block model. Each stage works on one sample at a time; the patch works in
// blocks, which is the same as long as every stage keeps only its own state.

#include "engine/maths/Maths.h"
#include "tests/patch/blocks/ReverbModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WholePatchModel
{
namespace Maths = PatchEngine::Maths;

constexpr double twoPi = 6.283185307179586;
constexpr double halfPi = 1.5707963267948966;

// A glide: targets arrive at an absolute sample and are reached after the ramp time.
struct Glide
{
    struct Piece
    {
        double goal, step, end;
    };
    double value;
    double rampMs = 10;
    std::vector<Piece> pieces;

    explicit Glide(double start) : value(start) {}

    void go(double goal, double now, double processed, double rate)
    {
        double from = value;
        double lastEnd = processed;
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            if (pieces[i].end > now)
            {
                // Cut where it stands at `now`; later pieces are dropped.
                pieces[i].goal = pieces[i].goal - (pieces[i].end - now) * pieces[i].step;
                pieces[i].end = now;
                pieces.resize(i + 1);
                break;
            }
        }
        if (!pieces.empty())
        {
            from = pieces.back().goal;
            lastEnd = pieces.back().end;
        }
        if (now > lastEnd)
            pieces.push_back({from, 0, now});
        double length = rampMs * rate * 0.001;
        if (length <= 0)
            length = 1;
        pieces.push_back({goal, (goal - from) / length, now + length});
    }

    // One block of the glide's signal.
    void render(std::vector<double>& out, std::size_t n, double processed)
    {
        out.assign(n, 0.0);
        double v = value;
        std::size_t i = 0;
        while (!pieces.empty() && i < n)
        {
            const Piece p = pieces.front();
            double left = p.end - processed - (double)i;
            while (left > 0 && i < n)
            {
                out[i++] = v;
                v += p.step;
                left -= 1;
            }
            if (left <= 0)
            {
                pieces.erase(pieces.begin());
                v = p.goal;
            }
        }
        while (i < n)
            out[i++] = v;
        value = v;
    }
};

enum class Shape
{
    highPass,
    lowPass,
    peak
};

// Five coefficients per sample, recomputed only when an input differs from the last
// computed one and the countdown has run out.
struct Coefficients
{
    Shape shape;
    double rate = 44100;
    double c[5] = {0, 0, 0, 0, 0}; // a0 a1 a2 b1 b2
    double lastF = 0, lastG = 1, lastQ = 1;
    bool computedOnce = false;
    long long countdown = -1;
    long long interval = -1;

    explicit Coefficients(Shape s) : shape(s) {}

    void next(double f, double g, double q)
    {
        if (computedOnce && f == lastF && g == lastG && q == lastQ)
            return;
        if (countdown > 0)
        {
            --countdown;
            return;
        }
        compute(f, g, q);
        lastF = f;
        lastG = g;
        lastQ = q;
        computedOnce = true;
        countdown = interval;
    }

    void compute(double f, double g, double q)
    {
        f = std::min(std::max(f, 1.0), rate * 0.5);
        const double w = f * (twoPi / rate);
        const double s = Maths::sin(w), cw = Maths::cos(w);
        const double alpha = s * 0.5 * (1 / std::max(q, 1e-9));
        if (shape == Shape::peak)
        {
            const double A = g > 0 ? std::sqrt(g) : 0;
            const double B = A != 0 ? 1 / A : 0;
            const double k = 1 / (1 + alpha * B);
            c[0] = (1 + alpha * A) * k;
            c[1] = -2 * cw * k;
            c[2] = (1 - alpha * A) * k;
            c[3] = -2 * cw * k;
            c[4] = (1 - alpha * B) * k;
            return;
        }
        const double k = 1 / (1 + alpha);
        const double side = shape == Shape::highPass ? 1 + cw : 1 - cw;
        c[0] = 0.5 * side * k;
        c[1] = shape == Shape::highPass ? -side * k : side * k;
        c[2] = c[0];
        c[3] = -2 * cw * k;
        c[4] = (1 - alpha) * k;
    }
};

struct Biquad
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run(const double* c, double x)
    {
        const double y = (c[0] * x + c[1] * x1) + c[2] * x2 - (c[3] * y1 + c[4] * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A stereo filter stage: glides for its inputs, the calculator, two biquads.
struct FilterStage
{
    Coefficients coefficients;
    Biquad left, right;

    explicit FilterStage(Shape s) : coefficients(s) {}

    void setUp(double rate, long long blockLength)
    {
        coefficients.rate = rate;
        coefficients.interval = blockLength;
        left = right = Biquad{};
    }
};

struct Blocker
{
    double x = 0, y = 0;
    double run(double in)
    {
        y = y * 0.9997 + (in - x);
        x = in;
        return y;
    }
};

inline double scale(double x, double inLow, double inHigh, double outLow, double outHigh)
{
    const double k = inHigh == inLow ? 0 : 1 / (inHigh - inLow);
    return (outHigh - outLow) * ((x - inLow) * k) + outLow;
}

inline double clampTo(double x, double lo, double hi)
{
    return std::min(std::max(x, lo), hi);
}

inline double decibelsToGain(double dB)
{
    return Maths::pow(10.0, dB * 0.05);
}

// Level law of the two level stages: -100..100 onto -18..18 dB, then amplitude.
inline double levelGain(double level)
{
    return decibelsToGain(scale(level, -100, 100, -18, 18));
}

struct Snapshot
{
    double value;
    double time; // ms
};

class Patch
{
public:
    // Parameter indices, as the host numbers them.
    enum
    {
        lowcut,
        low_cut,
        preq_level,
        post_level,
        r_Feedback,
        r_InGain,
        lfo1_rate,
        r_Damp,
        apf_g,
        mix,
        pre_del,
        Size,
        himidfq,
        himid_lev,
        high_cut,
        lfo1_bw,
        himid_qf,
        rt60_param,
        xover,
        bass_mult,
    };

    std::vector<Snapshot> snapshots;

    // Initialised, prepared for (rate, maxBlock), and every parameter started up at
    // time 0 from its stored value, like the start-up bangs do.
    Patch(double rate, std::size_t maxBlock)
    {
        prepare(rate, maxBlock, false);
        static const int order[20] = {4, 5, 6,  7,  8,  10, 11, 15, 17, 19,
                                      1, 0, 12, 18, 13, 16, 9,  14, 3,  2};
        static const double storedValues[20] = {0,  0,  0, 0, 50, 70,  0.2, 20, 4, 0,
                                                20, 45, 0, 0, 0,  0.3, 0,   0,  0, 0};
        for (int index : order)
            set(index, storedValues[index], 0);
    }

    // Same arguments and no force change nothing; a new rate or block size, or force,
    // clears the delay memory, the DC blockers and the biquads.
    void prepare(double newRate, std::size_t newMax, bool force)
    {
        const bool changed = newRate != rate || newMax != maxBlock;
        if (changed)
        {
            rate = newRate;
            maxBlock = newMax;
            lastBlock = newMax;
        }
        if (changed || force || !preparedOnce)
        {
            inBlock0 = inBlock1 = outBlock0 = outBlock1 = Blocker{};
            input.prepare(rate);
            tank.prepare(rate);
            for (auto* f : {&inputCut, &lowCut, &highMid, &highCut})
                f->setUp(rate, (long long)lastBlock);
            preparedOnce = true;
        }
    }

    // A parameter change `offset` samples into the next block.
    void set(int index, double value, long long offset)
    {
        static const double lo[20] = {0, 10, -100, -100, 0,    0, 0,    0, 0,   0,
                                      0, 0,  1000, -18,  1000, 0, 0.25, 0, 100, 0.25};
        static const double hi[20] = {1,   800, 100,  100, 100,   100, 3, 100,  10,   100,
                                      500, 100, 8000, 18,  16000, 2,   5, 6907, 2000, 2};
        value = clampTo(value, lo[index], hi[index]);
        if (index == lowcut)
            value = Maths::round(value);
        offset = std::min(std::max(offset, 0LL), (long long)lastBlock - 1);
        const double now = processed + (double)offset;
        auto glide = [&](Glide& g, double goal) { g.go(goal, now, processed, rate); };

        switch (index)
        {
        case lowcut:
            glide(inputCutHz, value != 0 ? 45 : 20);
            break;
        case low_cut:
            glide(lowCutHz, clampTo(value, 10, 1500));
            break;
        case preq_level:
            glide(preGain, levelGain(clampTo(value, -100, 100)));
            break;
        case post_level:
            glide(postGain, levelGain(clampTo(value, -100, 100)));
            break;
        case r_Feedback:
            tank.in.loopGain = clampTo(scale(clampTo(value, 0, 100), 0, 100, 0.1, 1.0), 0, 1);
            break;
        case r_InGain:
            tank.in.gain = clampTo(scale(value, 0, 100, 0, 2), 0, 1);
            input.in.gain = clampTo(scale(value, 0, 100, 0, 1), 0, 1);
            break;
        case lfo1_rate:
            tank.in.rate = input.in.rate = std::min(value, 10.0);
            break;
        case r_Damp:
            tank.in.damping = input.in.damping =
                clampTo(scale(value, 100, 0, 500, 16000), 200, 12000);
            break;
        case apf_g:
            // The slide's factors are below 1, so it passes the value through.
            input.in.g = clampTo(scale(value, 0, 10, 0.5, 0.99), -1, 1);
            break;
        case mix:
            glide(mixPosition, clampTo(value, 0, 100) / 100);
            break;
        case pre_del:
            input.in.preDelay = std::min(value, 500.0);
            break;
        case Size:
            tank.in.size = input.in.size =
                clampTo(scale(clampTo(value, 0, 100), 0, 100, 0.2, 2.0), 0.2, 2);
            break;
        case himidfq:
            glide(bandHz, clampTo(value, 1000, 8000));
            break;
        case himid_lev:
            glide(bandGain, decibelsToGain(clampTo(value, -18, 18)));
            break;
        case high_cut:
            glide(highCutHz, clampTo(value, 300, 20000));
            break;
        case lfo1_bw:
            tank.in.depth = input.in.depth = std::min(value, 10.0);
            break;
        case himid_qf:
            glide(bandQ, clampTo(value, 0.5, 7));
            break;
        case xover:
            tank.in.crossover = clampTo(value, 400, 8000);
            break;
        case bass_mult:
            tank.in.bass = clampTo(clampTo(value, 0, 4), 0.25, 2);
            break;
        default:
            break;
        }
    }

    // A "valin" message to one of the main patcher's boxes, `offset` samples into the
    // next block: the box's own bounds apply, not the parameter's.
    bool valin(const std::string& box, double value, long long offset)
    {
        offset = std::min(std::max(offset, 0LL), (long long)lastBlock - 1);
        const double now = processed + (double)offset;
        auto glide = [&](Glide& g, double goal) { g.go(goal, now, processed, rate); };
        if (box == "toggle_obj-37")
            glide(inputCutHz, value != 0 ? 45 : 20);
        else if (box == "number_obj-24")
            glide(lowCutHz, clampTo(value, 10, 1500));
        else if (box == "number_obj-136")
            glide(mixPosition, value);
        else if (box == "number_obj-103")
            glide(bandGain, decibelsToGain(clampTo(value, -18, 18)));
        else if (box == "number_obj-50")
            tank.in.crossover = clampTo(value, 400, 8000);
        else
            return false;
        return true;
    }

    // One block; a null input reads silence.
    void process(const double* in0, const double* in1, double* out0, double* out1, std::size_t n)
    {
        std::vector<double> cutHz, pre, low, bandF, bandG, bandQs, high, post, position;
        inputCutHz.render(cutHz, n, processed);
        preGain.render(pre, n, processed);
        lowCutHz.render(low, n, processed);
        bandHz.render(bandF, n, processed);
        bandGain.render(bandG, n, processed);
        bandQ.render(bandQs, n, processed);
        highCutHz.render(high, n, processed);
        postGain.render(post, n, processed);
        mixPosition.render(position, n, processed);

        // Every snapshot of a block carries the time at which the next block starts.
        const double nextBlockTime = engineTime + (1 / rate) * 1000 * (double)n;
        for (std::size_t k = 0; k < n; ++k)
        {
            const double dry0 = in0 != nullptr ? in0[k] : 0.0;
            const double dry1 = in1 != nullptr ? in1[k] : 0.0;

            inputCut.coefficients.next(cutHz[k], 1, 1);
            double l = inputCut.left.run(inputCut.coefficients.c, dry0);
            double r = inputCut.right.run(inputCut.coefficients.c, dry1);
            l = inBlock0.run(l) * pre[k];
            r = inBlock1.run(r) * pre[k];

            double chainA = 0, chainB = 0;
            input.tick(l, r, chainA, chainB);
            double wet0 = 0, wet1 = 0, decay = 0;
            tank.tick(chainB, chainA, wet0, wet1, decay);

            lowCut.coefficients.next(low[k], 1, 1);
            wet0 = lowCut.left.run(lowCut.coefficients.c, wet0);
            wet1 = lowCut.right.run(lowCut.coefficients.c, wet1);
            highMid.coefficients.next(bandF[k], bandG[k], bandQs[k]);
            wet0 = highMid.left.run(highMid.coefficients.c, wet0);
            wet1 = highMid.right.run(highMid.coefficients.c, wet1);
            highCut.coefficients.next(high[k], 1, 1);
            wet0 = highCut.left.run(highCut.coefficients.c, wet0) * post[k];
            wet1 = highCut.right.run(highCut.coefficients.c, wet1) * post[k];

            if ((double)(sampleCount + (long long)k) >= nextSnapshot)
            {
                snapshots.push_back({decay, nextBlockTime});
                nextSnapshot += 5.0 * rate * 0.001;
            }

            double m = position[k], dryWeight = 0;
            if (m > 1)
                m = 1;
            else
            {
                const double p = std::max(m, 0.0);
                dryWeight = p > -1 && p < 1 ? Maths::cos(p * halfPi) : 0;
                m = p;
            }
            const double w = m - 1;
            const double wetWeight = w > -1 && w < 1 ? Maths::cos(w * halfPi) : 0;

            out0[k] = limitSample(outBlock0.run(dry0 * dryWeight + wet0 * wetWeight));
            out1[k] = limitSample(outBlock1.run(dry1 * dryWeight + wet1 * wetWeight));
        }
        sampleCount += (long long)n;
        processed += (double)n;
        engineTime += (double)n * 1000 / rate;
        lastBlock = n;
    }

    static double limitSample(double x)
    {
        if (std::isnan(x))
            return 0;
        return x > 1 ? 1 : x < -1 ? -1 : x;
    }

private:
    double rate = 0;
    std::size_t maxBlock = 0;
    std::size_t lastBlock = 0;
    bool preparedOnce = false;
    double processed = 0;
    double engineTime = 0; // ms, advanced like the engine's clock
    long long sampleCount = 0;
    double nextSnapshot = 0;

    Glide inputCutHz{20}, preGain{1}, lowCutHz{20}, bandHz{1700}, bandGain{1}, bandQ{0.5},
        highCutHz{20000}, postGain{1}, mixPosition{0};
    FilterStage inputCut{Shape::highPass}, lowCut{Shape::highPass}, highMid{Shape::peak},
        highCut{Shape::lowPass};
    Blocker inBlock0, inBlock1, outBlock0, outBlock1;
    ReverbModel::Diffuser input;
    ReverbModel::Tank tank;
};

} // namespace WholePatchModel
