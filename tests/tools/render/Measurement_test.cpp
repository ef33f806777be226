#include "tests/tools/render/RendererFixture.h"

#include <algorithm>

// Impulse responses and what the renderer measures of them: the report, the picture, comparisons
// of settings, and a response with nothing to measure.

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
