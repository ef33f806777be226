// The pieces every form of the loops is built from, each against the delay line's own read and the
// tap's own arithmetic, form by form: where a form leaves the plain one, these say which piece
// did, on which line and at which delay.
#include "engine/DataRef.h"
#include "patch/blocks/CosineTable.h"
#include "patch/blocks/DelayLine.h"
#include "patch/blocks/ModulationTap.h"
#include "patch/blocks/kernels/KernelEntries.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace PatchEngine;

namespace
{

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const Kernel allForms[] = {Kernel::Plain, Kernel::Sse2, Kernel::Avx2, Kernel::GenericVectors};

bool sameBits(double a, double b)
{
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// One second at 1000 Hz: a maximum delay of 1000 samples in a buffer of 1024.
constexpr double rate = 1000;

struct Line
{
    DataRef ref;
    DelayLine line;
    std::string name;

    Line(std::string what, std::uint32_t seed, int samples) : name(std::move(what))
    {
        line.bind(ref, rate);
        line.reset(rate);
        std::mt19937 g(seed);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (int i = 0; i < samples; ++i)
        {
            line.write(noise(g));
            line.step();
        }
    }
};

// Four lines of different content at the same position, as lines stepping together stand:
// `samples` pushed into each, so the reads start `samples` modulo 1024 into the buffer.
std::vector<std::unique_ptr<Line>> fourInStep(int samples)
{
    std::vector<std::unique_ptr<Line>> lines;
    for (std::uint32_t i = 0; i < 4; ++i)
        lines.push_back(std::make_unique<Line>("line " + std::to_string(i), 10 + i, samples));
    return lines;
}

// Where the lines stand: read positions 3, 1000 and 512 in their buffers of 1024.
const int positions[] = {1027, 2024, 1536};

// Delays of at least one sample, the domain of the four-lane reads, for lines at read position
// `at`: whole and fractional, at and above the maximum (clamped), and those whose four samples
// run across the end of the buffer (floor positions 1021 to 1023) or start right after it.
std::vector<double> delaysFromOne(int at)
{
    std::vector<double> delays = {1, 1.5, 2.25, 17.125, 511.5, 999, 999.25, 1000, 1000.5, 1e9};
    const double wrap = double(at % 1024);
    for (double past : {0.25, 1.0, 2.5, 3.0, 4.0, 5.5, 6.0})
        if (wrap + past >= 1)
            delays.push_back(wrap + past);
    return delays;
}

std::vector<Kernel> supportedForms()
{
    std::vector<Kernel> forms;
    for (Kernel k : allForms)
        if (kernelSupported(k))
            forms.push_back(k);
    return forms;
}

} // namespace

TEST(KernelPrimitives, EachFormReadsTwoLinesAsEachLineReadsItself)
{
    // Lines in different states side by side: full of noise with its reads wrapping, right
    // behind its write head (a lower clamp of 0) and without memory.
    Line wrapping("line at the buffer's wrap", 1, positions[0]);
    Line behind("line right behind its write head", 2, 700);
    behind.line.writePos = behind.line.readPos + 1;
    ASSERT_EQ(behind.line.lowestDelay(), 0.0);
    Line empty("line without memory", 3, 0);
    empty.ref.releaseMemory();
    empty.line.beginBlock();
    const Line* lines[] = {&wrapping, &behind, &empty};
    std::vector<double> delays = delaysFromOne(positions[0]);
    for (double t : {notANumber, -4.0, 0.0, 0.25, 0.999})
        delays.push_back(t);

    for (Kernel k : supportedForms())
    {
        const KernelEntries& form = *compiledKernel(k);
        for (const Line* a : lines)
            for (const Line* b : lines)
                for (double ta : delays)
                    for (double tb : delays)
                    {
                        const double t[2] = {ta, tb};
                        double got[2];
                        form.readPair(a->line, b->line, t, got);
                        ASSERT_TRUE(sameBits(got[0], a->line.read(ta)) &&
                                    sameBits(got[1], b->line.read(tb)))
                            << kernelName(k) << " reads " << a->name << " " << ta << " back as "
                            << got[0] << " and " << b->name << " " << tb << " back as " << got[1]
                            << " instead of " << a->line.read(ta) << " and " << b->line.read(tb);
                    }
    }
}

TEST(KernelPrimitives, EachFormReadsFourLinesAsEachLineReadsItself)
{
    for (int at : positions)
    {
        // Lines of their own, not in step (each has written a buffer more than the one before),
        // read at the same positions so that every lane meets the wrap.
        std::vector<std::unique_ptr<Line>> own;
        for (int i = 0; i < 4; ++i)
            own.push_back(
                std::make_unique<Line>("line " + std::to_string(i), 20 + i, at + 1024 * i));
        const DelayLine* lines[4] = {&own[0]->line, &own[1]->line, &own[2]->line, &own[3]->line};
        for (Kernel k : supportedForms())
            for (double t0 : delaysFromOne(at))
                for (double t1 : {1.0, 2.5, 1000.5})
                {
                    // Each delay in every lane, beside others.
                    const double t[4] = {t0, t1, t1 + 0.5, t0};
                    double got[4];
                    compiledKernel(k)->readFour(lines, t, got);
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_TRUE(sameBits(got[lane], lines[lane]->read(t[lane])))
                            << kernelName(k) << " readFour, lane " << lane << ": "
                            << own[lane]->name << " read " << t[lane] << " back gives " << got[lane]
                            << " instead of " << lines[lane]->read(t[lane]);
                }
    }
}

TEST(KernelPrimitives, EachFormReadsLinesInStepAsEachLineReadsItself)
{
    for (int at : positions)
    {
        auto group = fourInStep(at);
        DelayLine* lines[4] = {&group[0]->line, &group[1]->line, &group[2]->line, &group[3]->line};
        for (Kernel k : supportedForms())
            for (double t0 : delaysFromOne(at))
                for (double t1 : {1.0, 3.25, 999.5})
                {
                    const double t[4] = {t1, t0, t0, t1 + 0.125};
                    double got[4];
                    ASSERT_TRUE(compiledKernel(k)->readFourInStep(lines, t, got))
                        << kernelName(k) << ": lines at one position must step together";
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_TRUE(sameBits(got[lane], lines[lane]->read(t[lane])))
                            << kernelName(k) << " readFourInStep at position " << at % 1024
                            << ", lane " << lane << ": read " << t[lane] << " back gives "
                            << got[lane] << " instead of " << lines[lane]->read(t[lane]);
                }
    }

    // Lines out of step are refused, not misread.
    auto group = fourInStep(positions[0]);
    group[2]->line.step();
    DelayLine* lines[4] = {&group[0]->line, &group[1]->line, &group[2]->line, &group[3]->line};
    const double t[4] = {5, 5, 5, 5};
    double got[4];
    for (Kernel k : supportedForms())
        EXPECT_FALSE(compiledKernel(k)->readFourInStep(lines, t, got)) << kernelName(k);
}

TEST(KernelPrimitives, EachFormReadsTwoSamplesAsTheLineReadsThemOneAfterTheOther)
{
    // The delays at which two samples can be read at once (at least five samples), with the
    // two samples on either side of the buffer's end.
    const double delays[] = {5, 5.5, 6, 6.75, 7, 7.5, 17.125, 998.5, 999.25, 1000, 1000.5, 1500};
    for (int at : {1024, 1025, 1026, 2040})
    {
        Line a("line a at " + std::to_string(at), 31, at);
        Line b("line b at " + std::to_string(at + 1), 32, at + 1);
        for (Kernel k : supportedForms())
            for (double ta : delays)
                for (double tb : delays)
                {
                    const double t[4] = {ta, tb, tb, ta};
                    double got[4];
                    compiledKernel(k)->readTwoSamples(a.line, b.line, t, got);
                    // What the lines read now, and one step later.
                    double want[4] = {a.line.read(t[0]), b.line.read(t[1])};
                    const std::int64_t readA = a.line.readPos, readB = b.line.readPos;
                    a.line.step();
                    b.line.step();
                    want[2] = a.line.read(t[2]);
                    want[3] = b.line.read(t[3]);
                    a.line.readPos = readA;
                    b.line.readPos = readB;
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_TRUE(sameBits(got[lane], want[lane]))
                            << kernelName(k) << " readTwoSamples, lane " << lane << " ("
                            << (lane < 2 ? "now" : "one step later") << "): read " << t[lane]
                            << " back gives " << got[lane] << " instead of " << want[lane];
                }
    }
}

TEST(KernelPrimitives, EachFormReadsTheTapsAsEachTapReadsItself)
{
    // Tables: the cosine in one channel (each tap's two entries side by side), in two channels
    // (entries a stride apart; the second channel holds something else), and none.
    DataRef oneChannel;
    CosineTable::setUp(oneChannel, 48000);
    DataRef twoChannels;
    {
        auto view = SampleBufferRef::create(twoChannels);
        view->requestCapacity(CosineTable::size, 2);
        view->allocateIfNeeded();
        CosineTable::fill(twoChannels);
        double* samples = view->getSamples();
        for (std::size_t i = 0; i < CosineTable::size; ++i)
            samples[2 * i + 1] = -3.0 - double(i);
    }
    DataRef missing;
    struct Table
    {
        const char* name;
        DataRef& ref;
    };
    const Table tables[] = {{"one-channel table", oneChannel},
                            {"two-channel table", twoChannels},
                            {"missing table", missing}};
    // Phases across the cycle; at the table's last entry, whose neighbour is entry 0; below 0
    // and above 1 (wrapped only by the integer conversion); far out of range; NaN.
    const double lastEntry = 16383.5 / 16384.0;
    const double phases[] = {0.0, 0.3,  0.499, 0.5,   0.75, lastEntry, lastEntry - 0.5, 1.0 - 1e-12,
                             1.0, 1.25, -0.25, -1e-9, 3e9,  -3e9,      1e300,           notANumber};
    const double offsets[8] = {0.0, 0.12, 0.18, 0.25, 0.32, 0.40, 0.46, 0.50};
    for (const Table& table : tables)
    {
        std::array<ModulationTap, 8> taps{{ModulationTap(offsets[0]), ModulationTap(offsets[1]),
                                           ModulationTap(offsets[2]), ModulationTap(offsets[3]),
                                           ModulationTap(offsets[4]), ModulationTap(offsets[5]),
                                           ModulationTap(offsets[6]), ModulationTap(offsets[7])}};
        for (ModulationTap& tap : taps)
            tap.bind(table.ref);
        for (Kernel k : supportedForms())
            for (double phase : phases)
                for (double depth : {2.0, 0.3})
                {
                    double got[8];
                    compiledKernel(k)->readTaps(taps, phase, depth, got);
                    for (int i = 0; i < 8; ++i)
                        ASSERT_TRUE(sameBits(got[i], taps[i](phase, depth)))
                            << kernelName(k) << " reads tap " << i << " (offset " << offsets[i]
                            << ") of the " << table.name << " at phase " << phase << " as "
                            << got[i] << " instead of " << taps[i](phase, depth);
                }
    }
}
