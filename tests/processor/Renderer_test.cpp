#include "engine/maths/Maths.h"
#include "processor/FactoryBank.h"
#include "processor/UserPresets.h"
#include "tests/support/TemporaryConfigHome.h"
#include "tests/tools/render/RendererFixture.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace Maths = PatchEngine::Maths;

// Every bad command line or file gives exit status 2 and one line naming the problem.
TEST_F(RendererTest, BadInputGivesOneLineAndStatusTwo)
{
    const std::string in = p("stereo.wav");
    const std::string out = p("out.wav");
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "missing input and output files"},
        {{in}, "missing output file"},
        {{in, out, "extra"}, "unexpected argument 'extra'"},
        {{p("missing.wav"), out}, "no such file"},
        {{dir.getFullPathName().toStdString(), out}, "is a directory"},
        {{p("notaudio.wav"), out}, "unsupported format"},
        {{p("three.wav"), out}, "3 channels; mono or stereo only"},
        {{in, out, "--set", "bogus=1"},
         "unknown parameter 'bogus'; valid identifiers: lowcut, low_cut, "},
        {{in, out, "--set", "Mix=1"}, "unknown parameter 'Mix'"},
        {{in, out, "--set", "mix=abc"}, "'abc' is not a number"},
        {{in, out, "--set", "mix=nan"}, "'nan' is not a number"},
        {{in, out, "--set", "mix=12x"}, "'12x' is not a number"},
        {{in, out, "--set", "mix"}, "--set expects ID=VALUE, got 'mix'"},
        {{in, out, "--set", "=5"}, "--set expects ID=VALUE"},
        {{in, out, "--set"}, "--set expects ID=VALUE"},
        {{in, out, "--at", "soon", "mix=1"}, "--at expects a time in seconds"},
        {{in, out, "--at", "-1", "mix=1"}, "--at expects a time in seconds"},
        {{in, out, "--at", "0.5"}, "--at expects SECONDS ID=VALUE"},
        {{in, out, "--at", "0.5", "nope=1"}, "unknown parameter 'nope'"},
        {{in, out, "--block", "0"}, "--block expects a whole number"},
        {{in, out, "--block", "12.5"}, "--block expects a whole number"},
        {{in, out, "--block", "100000"}, "--block expects a whole number"},
        {{in, out, "--tail", "forever"}, "--tail expects auto or seconds"},
        {{in, out, "--bits", "20"}, "--bits expects 16, 24 or 32"},
        {{in, out, "--frobnicate"}, "unknown option '--frobnicate'"},
        {{in, out, "--state-in", p("missing.state")}, "cannot read state"},
        {{in, out, "--state-in", in}, "is not a Lumasil state block"},
        {{in, out, "--state-in", dir.getFullPathName().toStdString()}, "it is a directory"},
        {{in, out, "--rt60-out", p("no/such/dir/rt60.txt")}, "cannot write decay-time file"},
        {{in, out, "--state-out", p("no/such/dir/state.bin")}, "cannot write state"},
        {{in, p("no/such/dir/out.wav")}, "cannot write output"},
        {{in, in}, "would overwrite the input"},
        {{"--impulse", out, "--bands", "125,300"}, "unknown band '300'"},
        {{"--impulse", out, "--plot", p("no/such/dir/ir.png")}, "cannot write plot"},
        {{"--impulse", out, "--report", p("no/such/dir/ir.json")}, "cannot write report"},
        {{"--impulse", out, "--plot", p("ir.jpg")}, "--plot writes PNG"},
        {{"--compare", "Size=20 bogus=1", "Size=90", "--plot", p("c.png")},
         "unknown parameter 'bogus'"},
        {{"--compare", "Size=20 r_Feedback=x", "Size=90", "--plot", p("c.png")},
         "'x' is not a number"},
        {{"--compare", "Size=20", "--plot", p("c.png")}, "--compare expects two or more groups"},
        {{"--compare", "Size=20", "Size=90"}, "--compare needs --plot or --report"},
        {{"--impulse", out, in}, "--impulse renders without an input file"},
        {{"--impulse", out, "--tail", "2"}, "use --seconds with --impulse"},
        {{"--impulse", out, "--seconds", "0"}, "--seconds expects auto or seconds"},
        {{"--impulse", out, "--rate", "100"}, "--rate expects a whole number of Hz"},
        {{in, out, "--rate", "44100"}, "--rate applies to --impulse"},
        {{in, out, "--seconds", "2"}, "--seconds applies to --impulse"},
        {{in, out, "--seed", "1.5"}, "--seed expects a whole number"},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("lumasil-render: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << "got: " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
            << "not one line: " << result.err;
    }
    // Nothing was written by any of them.
    for (const auto* name : {"out.wav", "c.png", "c-1.wav", "ir.png", "ir.jpg"})
        EXPECT_FALSE(path(name).exists()) << name << " was written by a failed run";
}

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

TEST_F(RendererTest, ListsParameters)
{
    const auto result = run({"--list-params"});
    ASSERT_EQ(result.status, 0);
    const auto lines = juce::StringArray::fromLines(juce::String(result.out).trim());
    ASSERT_EQ(lines.size(), 21) << result.out;
    EXPECT_TRUE(lines[1].startsWith("lowcut"));
    EXPECT_TRUE(lines[20].startsWith("himid_lev"));
    EXPECT_TRUE(lines[20].contains("\"High-mid gain\"") && lines[20].contains("-18 .. 18") &&
                lines[20].endsWith("10"))
        << lines[20];
    // Units from the parameter table.
    const struct
    {
        const char* id;
        const char* unit;
    } units[] = {{"himid_lev", "dB"},
                 {"pre_del", "ms"},
                 {"mix", "%"},
                 {"xover", "Hz"},
                 {"lfo1_rate", "Hz"},
                 {"lowcut", "switch"},
                 {"rt60_param", "s (read-out)"}};
    for (const auto& u : units)
    {
        bool found = false;
        for (const auto& line : lines)
            if (line.startsWith(juce::String(u.id) + " "))
            {
                found = true;
                EXPECT_TRUE(line.contains(juce::String(" ") + u.unit + " ")) << line;
            }
        EXPECT_TRUE(found) << u.id << " not listed";
    }
}

// --help has a line for every option, each with its default (or none) and an example.
TEST_F(RendererTest, HelpExplainsEveryOptionOnOneLine)
{
    const auto result = run({"--help"});
    ASSERT_EQ(result.status, 0);
    const auto lines = juce::StringArray::fromLines(juce::String(result.out));
    for (const char* option :
         {"--set", "--at", "--block", "--tail", "--bits", "--seed", "--rt60-out", "--state-in",
          "--state-out", "--impulse", "--rate", "--seconds", "--plot", "--report", "--bands",
          "--compare", "--list-params", "--help"})
    {
        int count = 0;
        for (const auto& line : lines)
            if (line.trimStart().startsWith(juce::String(option) + " ") ||
                line.trimStart().startsWith(juce::String(option) + ","))
            {
                ++count;
                EXPECT_TRUE(line.contains("e.g. " + juce::String(option))) << line;
                if (juce::String(option) != "--list-params" && juce::String(option) != "--help")
                {
                    EXPECT_TRUE(line.contains("default")) << line;
                }
            }
        EXPECT_EQ(count, 1) << option << " is not explained on one line of its own";
    }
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

// An impulse response at a chosen rate and length: stereo, that long, with the reverb in it; its
// report has the settings, the read-out and a decay time per band.
TEST_F(RendererTest, ImpulseResponseWithReport)
{
    const auto result = run({"--impulse", p("ir.wav"), "--rate", "44100", "--seconds", "3", "--set",
                             "Size=20", "--set", "r_Feedback=30", "--set", "mix=100", "--report",
                             p("ir.json"), "--bands", "500,2k"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto audio = readWav("ir.wav");
    EXPECT_EQ(audio.sampleRate, 44100.0);
    ASSERT_EQ(audio.samples.getNumChannels(), 2);
    EXPECT_EQ(audio.samples.getNumSamples(), 3 * 44100);
    EXPECT_GT(audio.samples.getMagnitude(4410, 4410), 1e-3f) << "no reverb after 0.1 s";

    const auto report = juce::JSON::parse(path("ir.json"));
    ASSERT_TRUE(report.isObject()) << path("ir.json").loadFileAsString();
    EXPECT_EQ(report["source"].toString(), "impulse");
    EXPECT_EQ(static_cast<double>(report["sample_rate"]), 44100.0);
    const auto& response = report["responses"][0];
    const double readout = response["rt60_param_s"];
    EXPECT_GT(readout, 0.0);
    const auto* bands = response["bands"].getArray();
    ASSERT_NE(bands, nullptr);
    ASSERT_EQ(bands->size(), 3);
    const juce::StringArray names = {"broadband", "500 Hz", "2 kHz"};
    for (int b = 0; b < 3; ++b)
    {
        const auto& band = (*bands)[b];
        EXPECT_EQ(band["band"].toString(), names[b]);
        ASSERT_TRUE(band["t30_s"].isDouble()) << names[b] << " has no T30";
        // A short setting: the measured time is of the order of the read-out.
        EXPECT_GT(static_cast<double>(band["t30_s"]), readout / 3) << names[b];
        EXPECT_LT(static_cast<double>(band["t30_s"]), readout * 3) << names[b];
    }
    // A reverb spreads across the channels: its late part is wide, and its mono sum loses level.
    const auto& stereo = response["stereo"];
    ASSERT_TRUE(stereo["iacc_early"].isDouble() && stereo["iacc_late"].isDouble() &&
                stereo["mono_change_db"].isDouble())
        << juce::JSON::toString(stereo);
    EXPECT_LT(static_cast<double>(stereo["iacc_late"]), 0.5);
    EXPECT_LE(static_cast<double>(stereo["iacc_late"]), static_cast<double>(stereo["iacc_early"]));
    EXPECT_LT(static_cast<double>(stereo["mono_change_db"]), -1.0);
    EXPECT_GT(static_cast<double>(stereo["mono_change_db"]), -6.0);
    bool sawSize = false;
    for (const auto& setting : *response["settings"].getArray())
        if (setting["id"].toString() == "Size")
        {
            sawSize = true;
            EXPECT_EQ(setting["name"].toString(), "size");
            EXPECT_EQ(setting["text"].toString(), "20.0 %");
        }
    EXPECT_TRUE(sawSize);
    EXPECT_NE(result.out.find("T30 by band:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("stereo: IACC early "), std::string::npos) << result.out;
}

// Automatic length: the reverb's own decay sets it, not the dry impulse in front of it. The dry
// part only scales the level, so the response is as long at mix 50 as at mix 100, and its decay
// times are those of a response twice as long: the curve they are fitted on was not cut short.
TEST_F(RendererTest, AutomaticImpulseLengthFollowsTheReverbNotTheDrySound)
{
    const auto render = [&](const std::string& mix, const std::string& seconds)
    {
        const auto result = run({"--impulse", p("ir.wav"), "--set", "r_Feedback=20", "--set",
                                 "Size=30", "--set", "mix=" + mix, "--seconds", seconds, "--report",
                                 p("ir.json"), "--bands", "125,1k,8k"});
        EXPECT_EQ(result.status, 0) << result.err;
        return juce::JSON::parse(path("ir.json"))["responses"][0];
    };
    const auto wet = render("100", "auto");
    const auto half = render("50", "auto");
    const double seconds = half["seconds"];
    EXPECT_EQ(seconds, static_cast<double>(wet["seconds"])) << "the dry impulse changed the length";
    EXPECT_LT(seconds, 20.0) << "ran on far beyond the decay";

    const auto longer = render("50", juce::String(2 * seconds).toStdString());
    for (int b = 0; b < 4; ++b)
    {
        const auto& band = half["bands"][b];
        SCOPED_TRACE(band["band"].toString());
        ASSERT_TRUE(band["t30_s"].isDouble());
        EXPECT_NEAR(static_cast<double>(band["t30_s"]),
                    static_cast<double>(longer["bands"][b]["t30_s"]),
                    0.01 * static_cast<double>(band["t30_s"]))
            << "T30 fitted on a response cut short";
    }
}

// Compared settings: one picture of the size a README takes, one WAV per group, and the
// report's decay times ordered as the settings are.
TEST_F(RendererTest, CompareRendersEachGroup)
{
    const auto result =
        run({"--compare", "Size=20 r_Feedback=30", "Size=60 r_Feedback=60", "--impulse", p("c.wav"),
             "--seconds", "3", "--plot", p("c.png"), "--report", p("c.json"), "--set", "mix=100"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto image = juce::ImageFileFormat::loadFrom(path("c.png"));
    EXPECT_EQ(image.getWidth(), 1200);
    EXPECT_EQ(image.getHeight(), 700);
    EXPECT_TRUE(path("c-1.wav").existsAsFile());
    EXPECT_TRUE(path("c-2.wav").existsAsFile());

    const auto report = juce::JSON::parse(path("c.json"));
    const auto* responses = report["responses"].getArray();
    ASSERT_NE(responses, nullptr);
    ASSERT_EQ(responses->size(), 2);
    EXPECT_EQ((*responses)[0]["group"].toString(), "Size=20 r_Feedback=30");
    const auto broadbandEdt = [&](int r) { return (*responses)[r]["bands"][0]["edt_s"]; };
    ASSERT_TRUE(broadbandEdt(0).isDouble() && broadbandEdt(1).isDouble());
    EXPECT_LT(static_cast<double>(broadbandEdt(0)), static_cast<double>(broadbandEdt(1)))
        << "the longer setting measured shorter";
    EXPECT_LT(static_cast<double>((*responses)[0]["rt60_param_s"]),
              static_cast<double>((*responses)[1]["rt60_param_s"]));
}

// An input file's render is measured too: its picture and report describe the output.
TEST_F(RendererTest, InputFileRenderCanBePlotted)
{
    const auto result = run({p("stereo.wav"), p("o.wav"), "--tail", "2", "--plot", p("o.png"),
                             "--report", p("o.json"), "--bands", "1k"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(path("o.png")).getWidth(), 1200);
    const auto report = juce::JSON::parse(path("o.json"));
    EXPECT_EQ(report["source"].toString(), juce::String(p("stereo.wav")));
    EXPECT_EQ(report["responses"][0]["bands"].size(), 2);
    EXPECT_NEAR(static_cast<double>(report["responses"][0]["seconds"]), 2.1, 1e-9);
}

// A response that is silent (nothing into the tank, no dry signal): a clear line that there is
// nothing to measure, no numbers and no NaN in the report.
TEST_F(RendererTest, SilentResponseHasNothingToMeasure)
{
    const auto result = run({"--impulse", p("ir.wav"), "--seconds", "0.5", "--set", "mix=100",
                             "--set", "r_InGain=0", "--report", p("s.json"), "--plot", p("s.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("nothing to measure: the response is silent"), std::string::npos)
        << result.out;
    const auto text = path("s.json").loadFileAsString();
    EXPECT_FALSE(text.containsIgnoreCase("nan")) << text;
    const auto report = juce::JSON::parse(text);
    EXPECT_EQ(report["responses"][0]["note"].toString(),
              "nothing to measure: the response is silent");
    EXPECT_TRUE(report["responses"][0]["stereo"]["iacc_early"].isVoid());
    EXPECT_TRUE(report["responses"][0]["stereo"]["mono_change_db"].isVoid());
    EXPECT_TRUE(path("s.png").existsAsFile());
}

namespace
{
// The rows of a preset table as the renderer writes it: each preset's cells by name.
std::map<std::string, std::vector<std::string>> presetRows(const std::string& markdown)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(markdown);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line))
    {
        if (line.rfind("|---", 0) == 0)
        {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        std::string cell;
        while (std::getline(parts, cell, '|'))
            cells.push_back(juce::String(cell).trim().toStdString());
        if (cells.size() > 2)
            rows[cells[1]] = cells;
    }
    return rows;
}

// The columns that hold measured figures, and how far apart two readings of one may be: 5 % of
// the table's figure, or one unit of its last printed digit where that is more.
const struct
{
    std::size_t column;
    const char* name;
} measuredColumns[] = {
    {3, "T30"},       {5, "EDT"},         {7, "bass ratio"}, {9, "treble ratio"},
    {12, "read-out"}, {13, "IACC early"}, {14, "IACC late"}, {15, "mono sum"},
};

double lastDigit(const std::string& text)
{
    const auto point = text.find('.');
    return point == std::string::npos
               ? 1.0
               : std::pow(10.0, -static_cast<double>(text.size() - point - 1));
}
} // namespace

// The table in docs/presets.md is what the presets measure now: every preset's impulse response
// is rendered anew and each figure must be within 5 % of the table's. The bank spans short rooms
// to endless spaces. The listing adds the user's presets; the table holds the factory bank.
TEST_F(RendererTest, PresetTableInTheDocsIsWhatThePresetsMeasure)
{
    const TestSupport::TemporaryConfigHome configHome;
    auto mine = FactoryBank::presets()[5];
    mine.name = "My Ambience";
    ASSERT_EQ(UserPresets::save(UserPresets::folder(), mine), "");
    const auto result = run({"--list-presets", "--table", p("presets.md")});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto fresh = presetRows(path("presets.md").loadFileAsString().toStdString());
    const auto docs = presetRows(juce::File(LUMASIL_PRESET_DOCS).loadFileAsString().toStdString());
    const auto& bank = FactoryBank::presets();
    ASSERT_EQ(fresh.size(), bank.size());
    ASSERT_EQ(docs.size(), bank.size())
        << "docs/presets.md does not list the bank: cmake --build build --target preset-docs";

    double shortest = 1e9, longest = 0.0;
    for (const auto& preset : bank)
    {
        SCOPED_TRACE(preset.name);
        ASSERT_EQ(fresh.count(preset.name), 1u);
        ASSERT_EQ(docs.count(preset.name), 1u) << "missing from docs/presets.md";
        const auto& now = fresh.at(preset.name);
        const auto& table = docs.at(preset.name);
        ASSERT_EQ(now.size(), table.size());
        EXPECT_EQ(now[2], preset.category);
        for (const auto& c : measuredColumns)
        {
            const double measured = std::stod(now[c.column]);
            const double documented = std::stod(table[c.column]);
            EXPECT_LE(std::abs(measured - documented),
                      std::max(0.05 * std::abs(documented), lastDigit(table[c.column])))
                << c.name << " measures " << now[c.column] << ", docs/presets.md says "
                << table[c.column] << ": cmake --build build --target preset-docs";
        }
        const double t30 = std::stod(now[3]);
        shortest = std::min(shortest, t30);
        longest = std::max(longest, t30);
        // The listing names each preset with its category and T30.
        EXPECT_NE(result.out.find(preset.name), std::string::npos);
    }
    EXPECT_LE(shortest, 0.7) << "the bank has no short room";
    EXPECT_GE(longest, 15.0) << "the bank has no endless space";
    EXPECT_NE(result.out.find("user My Ambience"), std::string::npos) << result.out;
    EXPECT_EQ(fresh.count("My Ambience"), 0u) << "a user preset went into the docs' table";
}

// A preset by name (factory or user) or by file sets the sound before --set; compared groups may
// be presets, alone or with settings; the mix stays the plug-in's.
TEST_F(RendererTest, PresetsByNameFileAndInComparisons)
{
    const TestSupport::TemporaryConfigHome configHome;
    auto mine = FactoryBank::presets()[21];
    mine.name = "My Vocal";
    ASSERT_EQ(UserPresets::save(UserPresets::folder(), mine), "");
    auto fromFile = FactoryBank::presets()[3];
    fromFile.name = "Loose File";
    path("loose.preset").replaceWithText(PresetText::write(fromFile));

    const auto settingOf = [](const juce::var& response, const char* id)
    {
        for (const auto& s : *response["settings"].getArray())
            if (s["id"].toString() == id)
                return static_cast<double>(s["value"]);
        ADD_FAILURE() << "no setting " << id;
        return 0.0;
    };
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        double size;
        double mix;
    } cases[] = {
        {"a factory preset", {"--preset", "Large Hall"}, 28.0, 50.0},
        {"a factory preset named in another case", {"--preset", "large hall"}, 28.0, 50.0},
        {"a factory preset with a setting over it",
         {"--preset", "Large Hall", "--set", "Size=40"},
         40.0,
         50.0},
        {"a user preset",
         {"--preset", "My Vocal"},
         mine.value(PatchEngine::ParameterTable::size),
         50.0},
        {"a preset file", {"--preset", p("loose.preset")}, 6.0, 50.0},
        {"a preset with the mix set", {"--preset", "Cathedral", "--set", "mix=100"}, 45.0, 100.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto args = c.args;
        args.insert(args.end(), {"--impulse", "", "--seconds", "0.2", "--report", p("p.json")});
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto report = juce::JSON::parse(path("p.json"));
        const auto& response = report["responses"][0];
        EXPECT_NEAR(settingOf(response, "Size"), c.size, 1e-4);
        EXPECT_NEAR(settingOf(response, "mix"), c.mix, 1e-4);
    }

    const auto result = run({"--compare", "Large Hall", "Dark Hall Size=10", "Size=70", "--seconds",
                             "0.2", "--report", p("c.json"), "--preset", "Drum Room"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto report = juce::JSON::parse(path("c.json"));
    const auto* responses = report["responses"].getArray();
    ASSERT_NE(responses, nullptr);
    ASSERT_EQ(responses->size(), 3);
    EXPECT_EQ((*responses)[1]["group"].toString(), "Dark Hall Size=10");
    EXPECT_NEAR(settingOf((*responses)[0], "Size"), 28.0, 1e-4);
    EXPECT_NEAR(settingOf((*responses)[1], "Size"), 10.0, 1e-4);
    EXPECT_NEAR(settingOf((*responses)[1], "r_Damp"),
                FactoryBank::presets()[13].value(PatchEngine::ParameterTable::damping), 1e-4);
    // A group of settings alone starts from --preset.
    EXPECT_NEAR(settingOf((*responses)[2], "Size"), 70.0, 1e-4);
    EXPECT_NEAR(settingOf((*responses)[2], "pre_del"), 0.0, 1e-4);
}

// A name that is no preset, or a file that holds none, stops the renderer before it writes
// anything, and the one line names the nearest preset or what is wrong with the file.
TEST_F(RendererTest, BadPresetsExitTwoNamingTheNearest)
{
    const TestSupport::TemporaryConfigHome configHome;
    path("broken.preset").replaceWithText("name = Broken\nSize = 50\n");
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"a misspelt preset",
         {"--preset", "Large Hal", "--impulse", p("x.wav")},
         "unknown preset 'Large Hal'; the nearest is 'Large Hall'"},
        {"a misspelt compared preset",
         {"--compare", "Large Hall", "Drak Hall", "--report", p("x.json")},
         "unknown preset 'Drak Hall'; the nearest is 'Dark Hall'"},
        {"a name that matches nothing",
         {"--preset", "zzz", "--impulse", p("x.wav")},
         "unknown preset 'zzz'"},
        {"a broken preset file",
         {"--preset", p("broken.preset"), "--impulse", p("x.wav")},
         "is not a preset: no value for 'lowcut'"},
        {"a preset file that is not there",
         {"--preset", p("none.preset"), "--impulse", p("x.wav")},
         "is not a preset: cannot be read"},
        {"a table without the list",
         {"--table", p("t.md"), "--impulse", p("x.wav")},
         "--table goes with --list-presets"},
        {"the list with a plot",
         {"--list-presets", "--plot", p("x.png")},
         "--list-presets measures every preset"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(path("x.wav").exists() || path("x.json").exists() || path("t.md").exists())
            << "a file was written";
    }
}
