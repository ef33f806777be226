#include "tests/processor/ProcessorTestSupport.h"
#include "tools/render/Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sstream>

namespace
{
struct RunResult
{
    int status;
    std::string out;
    std::string err;
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    unsigned int bits = 0;
    bool isFloat = false;
};
} // namespace

class RendererTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile("lumasil-render-test");
        ASSERT_TRUE(dir.createDirectory().wasOk());
        writeWav("stereo.wav", 2, 48000.0, 4800);
        writeWav("mono.wav", 1, 44100.0, 4410);
        writeWav("dual-mono.wav", 2, 44100.0, 4410, true);
        writeWav("three.wav", 3, 48000.0, 480);
        path("notaudio.wav").replaceWithText("this is not a RIFF file\n");
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File path(const std::string& name) const { return dir.getChildFile(name); }
    std::string p(const std::string& name) const
    {
        return path(name).getFullPathName().toStdString();
    }

    // A plucked tone; dual-mono repeats the mono file's channel on both sides.
    void writeWav(const std::string& name, int channels, double rate, int frames,
                  bool dualMono = false)
    {
        juce::WavAudioFormat wav;
        writeAudio(wav, 32, name, channels, rate, frames, dualMono);
    }

    void writeAudio(juce::AudioFormat& format, int bits, const std::string& name, int channels,
                    double rate, int frames, bool dualMono = false)
    {
        juce::AudioBuffer<float> buffer(channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                const double f = dualMono ? 330.0 : 330.0 * (1 + ch);
                buffer.setSample(
                    ch, i,
                    static_cast<float>(0.4 * std::sin(2 * M_PI * f * t) * std::exp(-20 * t)));
            }
        auto file = path(name);
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), rate, static_cast<unsigned>(channels), bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }

    Audio readWav(const std::string& name) const
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(path(name)));
        Audio audio;
        if (reader == nullptr)
            return audio;
        audio.samples.setSize(static_cast<int>(reader->numChannels),
                              static_cast<int>(reader->lengthInSamples));
        reader->read(&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
        audio.sampleRate = reader->sampleRate;
        audio.bits = reader->bitsPerSample;
        audio.isFloat = reader->usesFloatingPointData;
        return audio;
    }

    RunResult run(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        const int status = runRenderer(args, out, err);
        return {status, out.str(), err.str()};
    }

    juce::MemoryBlock fileBytes(const std::string& name) const
    {
        juce::MemoryBlock block;
        path(name).loadFileAsData(block);
        return block;
    }

    juce::File dir;
};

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

// AIFF is read like WAV: the same samples render to the same output.
TEST_F(RendererTest, AiffInputRendersLikeWav)
{
    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    writeAudio(aiff, 24, "mono.aiff", 1, 44100.0, 4410);
    writeAudio(wav, 24, "mono24.wav", 1, 44100.0, 4410);
    ASSERT_EQ(run({p("mono.aiff"), p("a.wav"), "--tail", "0.1"}).status, 0);
    ASSERT_EQ(run({p("mono24.wav"), p("w.wav"), "--tail", "0.1"}).status, 0);
    EXPECT_EQ(fileBytes("a.wav"), fileBytes("w.wav")) << "AIFF and WAV of the same samples differ";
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
    const float threshold = std::pow(10.0f, -96.0f / 20.0f);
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
}
