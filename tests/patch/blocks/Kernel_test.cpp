// The compiled forms of the blocks' loops (plain, SSE2, AVX2) give the same bits: renders of the
// input diffuser feeding the tank, with automation, compared sample by sample and bit by bit
// against the plain form at several rates and block sizes.
#include "BlockRig.h"

#include "patch/blocks/kernels/Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace BlockTest;

namespace
{

// Forces a form for the lifetime of the guard.
struct ForcedKernel
{
    explicit ForcedKernel(Kernel kernel) : ok(forceKernel(kernel)) {}
    ~ForcedKernel() { clearForcedKernel(); }
    bool ok;
};

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Every output, and the memory and positions of every line at the end.
struct Render
{
    std::vector<std::vector<double>> signals; // diffuser 1, 2; tank wet 1, 2; decay
    std::vector<std::vector<double>> lines;   // the contents of every data reference
    std::vector<std::int64_t> positions;      // read and write position of every line
};

// Something done to the blocks after the automation of each block.
using Disturbance = void (*)(BlockRig&, int block);

const char* const signalNames[] = {"diffuser output 1", "diffuser output 2", "tank wet 1",
                                   "tank wet 2", "decay estimate"};

// Controls that move through the ranges the routes allow, changed at block starts, with jumps
// that shorten the delays to a few samples (size 0.2, depth 0), push them to their longest (size
// 2, pre-delay 500 ms) and sweep the modulation.
void automate(BlockRig& rig, double seconds)
{
    const int phase = int(seconds * 10) % 6;
    const double sizes[] = {1.01, 0.2, 2.0, 0.2, 1.5, 0.6};
    const double depths[] = {0.3, 0.0, 2.0, 1.0, 0.0, 2.0};
    const double rates[] = {0.2, 3.0, 0.0, 1.5, 3.0, 0.7};
    Tank& tank = rig.tank;
    tank.setSize(sizes[phase]);
    tank.setModulationDepth(depths[phase]);
    tank.setModulationRate(rates[phase]);
    tank.setCrossoverFrequency(phase % 2 == 0 ? 400 : 2500);
    tank.setInputGain(1);
    tank.setLoopGain(phase == 2 ? 1.0 : 0.55);
    tank.setDampingFrequency(phase == 3 ? 200 : 12000);
    tank.setBassMultiplier(phase == 4 ? 2.0 : 0.25);
    InputDiffuser& input = rig.input;
    input.setSize(sizes[(phase + 1) % 6]);
    input.setModulationDepth(depths[(phase + 2) % 6]);
    input.setModulationRate(rates[(phase + 3) % 6]);
    input.setPreDelay(phase == 2 ? 500 : phase == 4 ? 0.01 : 20);
    input.setDampingFrequency(phase == 5 ? 200 : 12000);
    input.setDiffusionGain(phase == 1 ? 0.99 : 0.696);
    input.setInputGain(phase == 3 ? 0.0 : 0.7);
}

Render render(double sampleRate, double seconds, const std::vector<std::size_t>& blockSizes,
              Disturbance disturb)
{
    BlockRig rig(sampleRate);
    const std::size_t total = std::size_t(sampleRate * seconds);
    std::vector<double> a(total), b(total);
    std::mt19937 g(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // Noise bursts with silence between them, so the tails ring out too.
    for (std::size_t k = 0; k < total; ++k)
    {
        const bool burst = (k * 20 / std::size_t(sampleRate)) % 3 == 0;
        a[k] = burst ? noise(g) : 0.0;
        b[k] = burst ? noise(g) : 0.0;
    }
    Render out;
    out.signals.assign(5, std::vector<double>(total));
    auto& s = out.signals;
    forEachBlock(total, blockSizes,
                 [&](int block, std::size_t k, std::size_t n)
                 {
                     automate(rig, double(k) / sampleRate);
                     if (disturb != nullptr)
                         disturb(rig, block);
                     rig.input.process(&a[k], &b[k], &s[0][k], &s[1][k], n);
                     // The tank takes output 2 as its first input, as the patch wires it.
                     rig.tank.process(&s[1][k], &s[0][k], &s[2][k], &s[3][k], &s[4][k], n);
                 });
    for (DataRefIndex i = 0; i < numDataRefs; ++i)
        out.lines.push_back(rig.contentsOf(i));
    auto positionsOf = [&](DelayLine& line)
    {
        out.positions.push_back(line.readPos);
        out.positions.push_back(line.writePos);
    };
    for (std::size_t i = 0; i < Tank::numDelayLines; ++i)
        positionsOf(rig.tank.delayLine(i));
    for (std::size_t i = 0; i < InputDiffuser::numDelayLines; ++i)
        positionsOf(rig.input.delayLine(i));
    return out;
}

::testing::AssertionResult sameBits(const Render& got, const Render& plain)
{
    for (std::size_t i = 0; i < plain.signals.size(); ++i)
        for (std::size_t k = 0; k < plain.signals[i].size(); ++k)
            if (bitsOf(got.signals[i][k]) != bitsOf(plain.signals[i][k]))
                return ::testing::AssertionFailure()
                       << signalNames[i] << " leaves the plain form at sample " << k << ": "
                       << got.signals[i][k] << " instead of " << plain.signals[i][k];
    for (std::size_t i = 0; i < plain.lines.size(); ++i)
        if (got.lines[i] != plain.lines[i])
            return ::testing::AssertionFailure()
                   << "the memory of data reference " << i << " (" << dataRefName(DataRefIndex(i))
                   << ") differs from the plain form's at the end";
    for (std::size_t i = 0; i < plain.positions.size(); ++i)
        if (got.positions[i] != plain.positions[i])
            return ::testing::AssertionFailure()
                   << "line " << i / 2 << " ends at " << (i % 2 == 0 ? "read" : "write")
                   << " position " << got.positions[i] << " instead of " << plain.positions[i];
    return ::testing::AssertionSuccess();
}

struct RenderCase
{
    const char* name;
    double sampleRate;
    double seconds;
    std::vector<std::size_t> blockSizes;
    Disturbance disturb = nullptr;
};

// Lines that no longer step together, and lines right behind their write heads (a read of less
// than a sample then takes the sample at the read position itself): the forms that step their
// lines as a group must notice.
void linesOutOfStep(BlockRig& rig, int block)
{
    if (block != 0)
        return;
    for (int i = 0; i < 3; ++i)
        rig.tank.half2Lines.middleAllpass1.step();
    for (int i = 0; i < 2; ++i)
        rig.input.chainA[5].step();
}
void linesBehindTheirWriteHeads(BlockRig& rig, int block)
{
    if (block != 0)
        return;
    // The smoothed sizes start at 0: without modulation the first delays are under a sample.
    rig.tank.setModulationDepth(0);
    rig.input.setModulationDepth(0);
    std::mt19937 g(3);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (DataRefIndex i : {DataRefIndex(3), DataRefIndex(InputDiffuser::firstDataRefIndex + 9)})
    {
        double* samples = reinterpret_cast<double*>(rig.refs[i].getData());
        for (std::size_t k = 0; k < rig.framesOf(i); ++k)
            samples[k] = noise(g);
    }
    for (DelayLine* line : {&rig.tank.delayLine(3), &rig.input.delayLine(9)})
        line->writePos = line->readPos + 1;
}

// The tank glides to holding what it has over some blocks, then holds it.
void holdingTheTank(BlockRig& rig, int block)
{
    rig.tank.setHold(std::min(1.0, block / 8.0));
}

const RenderCase renderCases[] = {
    {"44.1 kHz, blocks of 1", 44100, 0.7, {1}},
    {"44.1 kHz, blocks of 64", 44100, 0.7, {64}},
    {"48 kHz, blocks of 512", 48000, 0.7, {512}},
    {"48 kHz, blocks of 4096", 48000, 0.7, {4096}},
    {"96 kHz, blocks of 64", 96000, 0.7, {64}},
    {"96 kHz, blocks of 1", 96000, 0.7, {1}},
    {"192 kHz, blocks of 512", 192000, 0.7, {512}},
    {"192 kHz, blocks of 4096", 192000, 0.7, {4096}},
    // Odd lengths leave a single sample at the end of a block after the pairs.
    {"48 kHz, odd and changing block sizes", 48000, 0.7, {1, 7, 64, 333, 4096, 3}},
    // A low rate, so the write positions wrap round the end of every buffer during the render.
    {"4 kHz, buffers wrapping, blocks of 64", 4000, 2.5, {64}},
    {"48 kHz, blocks of 512, lines out of step", 48000, 0.5, {512}, linesOutOfStep},
    {"48 kHz, blocks of 64, lines behind their write heads",
     48000,
     0.2,
     {64},
     linesBehindTheirWriteHeads},
    // Loud, so that the held loop's limit acts as well.
    {"48 kHz, blocks of 64, the tank gliding to hold, then holding",
     48000,
     2.5,
     {64},
     holdingTheTank},
};

// Renders each case with the plain form and with `kernel` (none: whichever form the machine
// picks) and compares them bit for bit.
void expectSameAsPlain(const char* kernelLabel, const Kernel* kernel)
{
    for (const RenderCase& c : renderCases)
    {
        SCOPED_TRACE(std::string(kernelLabel) + ", " + c.name);
        Render plain;
        {
            const ForcedKernel forced(Kernel::Plain);
            ASSERT_TRUE(forced.ok) << "the plain form must always be available";
            plain = render(c.sampleRate, c.seconds, c.blockSizes, c.disturb);
        }
        Render fast;
        if (kernel != nullptr)
        {
            const ForcedKernel forced(*kernel);
            ASSERT_TRUE(forced.ok);
            fast = render(c.sampleRate, c.seconds, c.blockSizes, c.disturb);
        }
        else
            fast = render(c.sampleRate, c.seconds, c.blockSizes, c.disturb);
        EXPECT_TRUE(sameBits(fast, plain));
    }
}

} // namespace

TEST(Kernel, EachFormRendersTheSameBitsAsThePlainForm)
{
    for (const Kernel kernel : {Kernel::Sse2, Kernel::Avx2, Kernel::GenericVectors})
    {
        if (!kernelSupported(kernel))
        {
            std::printf("[ note     ] %s is not supported here: not compared\n",
                        kernelName(kernel));
            continue;
        }
        expectSameAsPlain(kernelName(kernel), &kernel);
    }
}

// Whatever this machine picks, unforced, as the plug-in would run on it.
TEST(Kernel, TheFormThisMachinePicksRendersTheSameBitsAsThePlainForm)
{
    std::printf("[ note     ] this machine runs the %s form\n", kernelName(bestKernel()));
    expectSameAsPlain("picked form", nullptr);
}

TEST(Kernel, ForcingAFormOnlyTakesOneThatIsSupported)
{
    EXPECT_TRUE(kernelSupported(Kernel::Plain)) << "the plain form runs everywhere";
    EXPECT_TRUE(kernelSupported(bestKernel())) << "picked " << kernelName(bestKernel());
    EXPECT_EQ(activeKernel(), bestKernel()) << "nothing forced yet";
    for (const Kernel kernel : {Kernel::Plain, Kernel::Sse2, Kernel::Avx2, Kernel::GenericVectors})
    {
        const bool supported = kernelSupported(kernel);
        EXPECT_EQ(forceKernel(kernel), supported) << kernelName(kernel);
        if (supported)
        {
            EXPECT_EQ(activeKernel(), kernel) << "forcing " << kernelName(kernel) << " was ignored";
        }
        clearForcedKernel();
        EXPECT_EQ(activeKernel(), bestKernel()) << "clearing did not restore the picked form";
    }
    // Forcing something unsupported leaves an earlier choice alone.
    ASSERT_TRUE(forceKernel(Kernel::Plain));
    if (!kernelSupported(Kernel::Avx2))
    {
        EXPECT_FALSE(forceKernel(Kernel::Avx2));
    }
    EXPECT_EQ(activeKernel(), Kernel::Plain);
    clearForcedKernel();
}
