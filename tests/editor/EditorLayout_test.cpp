#include "EditorFixture.h"

namespace
{
struct Placement
{
    const char* id;
    int x, y, w, h;
};

// Every child at the reference size of 640 x 280.
const Placement designLayout[] = {
    {"mix", 30, 30, 80, 95},
    {"pre_del", 130, 30, 80, 95},
    {"r_Feedback", 230, 30, 80, 95},
    {"Size", 330, 30, 80, 95},
    {"lfo1_rate", 430, 30, 80, 95},
    {"lfo1_bw", 530, 30, 80, 95},
    {"apf_g", 30, 155, 80, 95},
    {"r_Damp", 130, 155, 80, 95},
    {"xover", 230, 155, 80, 95},
    {"himidfq", 330, 155, 80, 95},
    {"high_cut", 430, 155, 80, 95},
    {"low_cut", 530, 155, 80, 95},
    {"preq_level", 30, 3, 80, 25},
    {"post_level", 130, 3, 80, 25},
    {"lowcut", 430, 3, 142, 20},
    {"rt60Label", 256, 3, 142, 20},
    {"bass_mult", 230, 252, 80, 25},
    {"himid_qf", 330, 252, 39, 25},
    {"himid_lev", 371, 252, 39, 25},
    {"inputIndicator", 35, 11, 10, 10},
    {"outputIndicator", 135, 11, 10, 10},
    {"donateLink", 433, 258, 142, 17},
    {"versionLabel", 587, 258, 45, 17},
    {"presetSelector", 30, 252, 180, 25},
};

int scaled(int design, int size, int designSize)
{
    return static_cast<int>(static_cast<float>(design) *
                            (static_cast<float>(size) / static_cast<float>(designSize)));
}
} // namespace

class EditorLayout : public EditorTest::EditorFixture
{
};

class EditorLayoutScaling : public EditorLayout,
                            public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(EditorLayoutScaling, EveryChildSitsAtItsScaledDesignBounds)
{
    const auto [width, height] = GetParam();
    openEditor();
    editor->setSize(width, height);

    EXPECT_EQ(content().getBounds(), juce::Rectangle<int>(0, 0, width, height))
        << "the content does not fill the editor";

    for (const auto& p : designLayout)
    {
        const juce::Rectangle<int> expected(scaled(p.x, width, 640), scaled(p.y, height, 280),
                                            scaled(p.w, width, 640), scaled(p.h, height, 280));
        EXPECT_EQ(child(p.id).getBounds(), expected)
            << p.id << " is misplaced at " << width << " x " << height;
    }

    EXPECT_TRUE(child("r_InGain").getBounds().isEmpty())
        << "the r_InGain dial must stay hidden without bounds";
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorLayoutScaling,
                         ::testing::Values(std::pair{640, 280}, std::pair{960, 420},
                                           std::pair{320, 140}, std::pair{1280, 560}));

TEST_F(EditorLayout, MixDialAtOneAndAHalfTimes)
{
    // Written out once, so a scaling rule shared by test and code cannot hide
    // a wrong product or rounding.
    openEditor();
    editor->setSize(960, 420);
    EXPECT_EQ(child("mix").getBounds(), juce::Rectangle<int>(45, 45, 120, 142));
}

TEST_F(EditorLayout, ChildrenAreDrawnInTheirStackingOrder)
{
    openEditor();
    const juce::StringArray expected{
        "inputIndicator", "outputIndicator", "rt60Label", "low_cut",  "post_level", "preq_level",
        "r_Feedback",     "r_InGain",        "lfo1_rate", "r_Damp",   "mix",        "pre_del",
        "Size",           "himid_lev",       "himidfq",   "high_cut", "lfo1_bw",    "versionLabel",
        "donateLink",     "xover",           "himid_qf",  "apf_g",    "bass_mult",  "lowcut",
        "presetSelector"};

    juce::StringArray actual;
    for (auto* c : content().getChildren())
        actual.add(c->getComponentID());
    EXPECT_EQ(actual, expected);
}

TEST_F(EditorLayout, ControlsShowTheirParameterNamesAndFineKeySteps)
{
    struct Case
    {
        const char* id;
        const char* name;
        float fineStep;
    };
    // Names are cut to 11 characters on dials and 10 on boxes.
    const Case cases[] = {
        {"mix", "mix", 1.0f},
        {"lfo1_rate", "mod rate", 0.1f},
        {"lfo1_bw", "mod amount", 0.1f},
        {"xover", "bass freq", 0.1f},
        {"apf_g", "early shape", 1.0f},
        {"himid_lev", "gain", 1.0f},
        {"himid_qf", "qf", 0.1f},
        {"bass_mult", "bass mult", 0.1f},
        {"preq_level", "in", 1.0f},
        {"post_level", "out", 1.0f},
    };

    openEditor();
    for (const auto& c : cases)
    {
        auto& ctl = control(c.id);
        EXPECT_EQ(ctl.getNameLabel().getText(), c.name) << c.id;
        EXPECT_EQ(ctl.getKeyStep(false), 1.0f) << c.id;
        EXPECT_EQ(ctl.getKeyStep(true), c.fineStep) << c.id;
    }
}

TEST_F(EditorLayout, VersionLabelAndDonationLink)
{
    openEditor();
    auto& version = dynamic_cast<juce::Label&>(child("versionLabel"));
    EXPECT_EQ(version.getText(), " v1.2");
    EXPECT_EQ(version.getFont().getHeight(), 14.0f);
    EXPECT_TRUE(version.getFont().isBold());
    EXPECT_EQ(version.findColour(juce::Label::textColourId), juce::Colour(0xff808080));

    auto& link = dynamic_cast<juce::HyperlinkButton&>(child("donateLink"));
    EXPECT_EQ(link.getButtonText(), "donate to support development");
    EXPECT_EQ(link.getURL().toString(false), EditorContent::donationUrl);
    EXPECT_TRUE(link.getURL().isWellFormed());
    EXPECT_EQ(link.findColour(juce::HyperlinkButton::textColourId), juce::Colour(0xffadd8e6));
}
