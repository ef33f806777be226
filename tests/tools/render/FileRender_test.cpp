#include "engine/maths/Maths.h"
#include "tests/tools/render/RendererFixture.h"

#include <algorithm>

// Rendering an input file: the same input gives the same bytes, settings apply when and as asked,
// the tail ends on its own, and the written file is what players read.

namespace Maths = PatchEngine::Maths;

// With lowcut off nothing random runs: the same input renders to the same bytes. The output is
// stereo 32-bit float at the input's rate, input length plus the tail.
TEST_F(RendererTest, RenderIsDeterministicWhileLowcutIsOff)
{
    const std::vector<std::string> common = {"--tail", "0.25",  "--block",
                                             "300",    "--set", "Size=80"};
    auto a = common;
    a.insert(a.begin(), {p("stereo.wav"), p("a.wav")});
    auto b = common;
    b.insert(b.begin(), {p("stereo.wav"), p("b.wav")});
    ASSERT_EQ(run(a).status, 0);
    ASSERT_EQ(run(b).status, 0);
    EXPECT_EQ(fileBytes("a.wav"), fileBytes("b.wav")) << "two renders of the same input differ";

    const auto audio = readWav("a.wav");
    EXPECT_EQ(audio.samples.getNumChannels(), 2);
    EXPECT_EQ(audio.sampleRate, 48000.0);
    EXPECT_TRUE(audio.isFloat);
    EXPECT_EQ(audio.samples.getNumSamples(), 4800 + 12000);
    EXPECT_GT(audio.samples.getMagnitude(0, 4800, 12000), 1e-4f) << "the tail holds no reverb";
}

// A mono file uses the mono-in layout: both patch inputs carry its channel.
TEST_F(RendererTest, MonoInputRendersLikeDualMono)
{
    ASSERT_EQ(run({p("mono.wav"), p("m.wav"), "--tail", "0.1"}).status, 0);
    ASSERT_EQ(run({p("dual-mono.wav"), p("d.wav"), "--tail", "0.1"}).status, 0);
    const auto m = readWav("m.wav");
    const auto d = readWav("d.wav");
    ASSERT_EQ(m.samples.getNumChannels(), 2);
    EXPECT_EQ(m.sampleRate, 44100.0);
    ASSERT_EQ(m.samples.getNumSamples(), d.samples.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < m.samples.getNumSamples(); ++i)
            ASSERT_EQ(m.samples.getSample(ch, i), d.samples.getSample(ch, i))
                << "channel " << ch << " sample " << i;
}

// Out-of-range values are clamped with a warning; timed settings apply at their block; the saved
// state holds the result and restores it.
TEST_F(RendererTest, SettingsClampApplyOnTimeAndPersist)
{
    const auto result = run({p("stereo.wav"),
                             p("o.wav"),
                             "--tail",
                             "0",
                             "--block",
                             "480",
                             "--set",
                             "mix=150",
                             "--at",
                             "0.05",
                             "Size=10",
                             "--at",
                             "5",
                             "r_Damp=90",
                             "--rt60-out",
                             p("rt60.txt"),
                             "--state-out",
                             p("state.bin"),
                             "--bits",
                             "24"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("warning: mix=150 is outside 0 .. 100; using 100"), std::string::npos)
        << result.err;
    EXPECT_EQ(readWav("o.wav").bits, 24u);

    // 4800 frames in blocks of 480: ten lines.
    const auto lines = juce::StringArray::fromLines(path("rt60.txt").loadFileAsString().trim());
    EXPECT_EQ(lines.size(), 10);

    auto processor = makeProcessor();
    const auto state = fileBytes("state.bin");
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FLOAT_EQ(hostValue(*processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ(hostValue(*processor, "Size"), 10.0f) << "--at 0.05 was not applied";
    EXPECT_FLOAT_EQ(hostValue(*processor, "r_Damp"), 10.0f) << "--at past the end was applied";

    // The saved state, loaded again, gives the same render as the settings themselves.
    ASSERT_EQ(
        run({p("stereo.wav"), p("s1.wav"), "--tail", "0", "--set", "mix=100", "--set", "Size=10"})
            .status,
        0);
    ASSERT_EQ(
        run({p("stereo.wav"), p("s2.wav"), "--tail", "0", "--state-in", p("state.bin")}).status, 0);
    EXPECT_EQ(fileBytes("s1.wav"), fileBytes("s2.wav"))
        << "--state-in did not restore the settings";
}

// The automatic tail ends once the output has stayed below -96 dBFS for half a second.
TEST_F(RendererTest, AutomaticTailStopsAfterHalfASecondOfSilence)
{
    ASSERT_EQ(run({p("stereo.wav"), p("t.wav"), "--set", "r_Feedback=10"}).status, 0);
    const auto audio = readWav("t.wav");
    const int n = audio.samples.getNumSamples();
    EXPECT_LT(n, 4800 + 60 * 48000) << "the tail ran to its limit";
    EXPECT_GT(n, 4800 + 24000);
    const float threshold = Maths::pow(10.0f, -96.0f / 20.0f);
    EXPECT_LT(audio.samples.getMagnitude(n - 24000, 24000), threshold)
        << "the last half second is not silent";
    EXPECT_GE(audio.samples.getMagnitude(n - 24000 - 512, 512), threshold)
        << "the tail ran on beyond half a second of silence";
}

// The 32-bit float header carries the format chunk's extension size and a fact chunk with the
// frame count, which strict readers expect of a float WAV.
TEST_F(RendererTest, FloatWavHeaderIsComplete)
{
    ASSERT_EQ(run({p("stereo.wav"), p("f.wav"), "--tail", "0.1"}).status, 0);
    const auto bytes = fileBytes("f.wav");
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const auto u16 = [&](std::size_t at) { return data[at] | (data[at + 1] << 8); };
    const auto u32 = [&](std::size_t at)
    { return static_cast<juce::uint32>(u16(at)) | (static_cast<juce::uint32>(u16(at + 2)) << 16); };
    const auto tag = [&](std::size_t at)
    { return std::string(reinterpret_cast<const char*>(data + at), 4); };
    ASSERT_GE(bytes.getSize(), 58u);
    EXPECT_EQ(tag(0), "RIFF");
    EXPECT_EQ(u32(4), bytes.getSize() - 8) << "RIFF size";
    EXPECT_EQ(tag(8), "WAVE");
    EXPECT_EQ(tag(12), "fmt ");
    EXPECT_EQ(u32(16), 18u) << "format chunk without its extension size";
    EXPECT_EQ(u16(20), 3) << "not WAVE_FORMAT_IEEE_FLOAT";
    EXPECT_EQ(u16(22), 2);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 48000u * 8);
    EXPECT_EQ(u16(32), 8);
    EXPECT_EQ(u16(34), 32);
    EXPECT_EQ(u16(36), 0) << "extension size";
    EXPECT_EQ(tag(38), "fact");
    EXPECT_EQ(u32(42), 4u);
    const juce::uint32 frames = 4800 + 4800;
    EXPECT_EQ(u32(46), frames) << "fact chunk's frame count";
    EXPECT_EQ(tag(50), "data");
    EXPECT_EQ(u32(54), frames * 8);
    EXPECT_EQ(bytes.getSize(), 58u + frames * 8);

    const auto audio = readWav("f.wav");
    EXPECT_TRUE(audio.isFloat);
    EXPECT_EQ(audio.samples.getNumSamples(), static_cast<int>(frames));
}

// With lowcut on, a seed makes renders repeat; without one they differ, as in the plug-in.
TEST_F(RendererTest, SeedMakesLowcutRendersRepeatable)
{
    const auto render = [&](const std::string& name, std::vector<std::string> extra)
    {
        std::vector<std::string> args = {p("stereo.wav"), p(name), "--tail",
                                         "0.2",           "--set", "lowcut=1"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(run(args).status, 0);
    };
    render("s1.wav", {"--seed", "42"});
    render("s2.wav", {"--seed", "42"});
    render("s3.wav", {"--seed", "43"});
    render("n1.wav", {});
    render("n2.wav", {});
    EXPECT_EQ(fileBytes("s1.wav"), fileBytes("s2.wav")) << "one seed, two different renders";
    EXPECT_NE(fileBytes("s1.wav"), fileBytes("s3.wav")) << "the seed is not used";
    EXPECT_NE(fileBytes("n1.wav"), fileBytes("n2.wav")) << "without --seed the noise repeats";
}

// With lowcut on the colour stages' noise never stops, yet the automatic tail ends once the
// reverb has decayed into that noise, not at its 60 s limit: no later than the same render with
// lowcut off (whose floor, digital silence, lies lower), and not before the reverb has mostly gone.
TEST_F(RendererTest, AutomaticTailEndsWithLowcutOn)
{
    double tails[2] = {};
    for (int lowcut : {0, 1})
    {
        SCOPED_TRACE("lowcut=" + std::to_string(lowcut));
        ASSERT_EQ(run({p("stereo.wav"), p("t.wav"), "--set", "lowcut=" + std::to_string(lowcut),
                       "--set", "r_Feedback=30", "--seed", "3"})
                      .status,
                  0);
        const auto audio = readWav("t.wav");
        const int n = audio.samples.getNumSamples();
        tails[lowcut] = (n - 4800) / 48000.0;
        EXPECT_LT(tails[lowcut], 10.0) << "the tail ran on long after the reverb";
        // The last half second is no louder than the colour stages' own noise (or silence).
        EXPECT_LT(audio.samples.getMagnitude(n - 24000, 24000), std::pow(10.0f, -60.0f / 20.0f));
    }
    EXPECT_LE(tails[1], tails[0] + 0.1) << "lowcut's tail ran on past the clean one";
    EXPECT_GE(tails[1], 0.4 * tails[0]) << "lowcut's tail ended before the reverb had decayed";
}
