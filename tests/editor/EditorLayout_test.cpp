#include "EditorFixture.h"

#include "patch/ParameterTable.h"

namespace
{
bool isControl(juce::Component& c)
{
    return dynamic_cast<ParameterControl*>(&c) != nullptr || c.getComponentID() == "lowcut";
}
} // namespace

class EditorLayout : public EditorTest::EditorFixture
{
};

class EditorLayoutScaling : public EditorLayout,
                            public ::testing::WithParamInterface<std::pair<int, int>>
{
};

// At every size the whole interface is in the window, and no control covers another.
TEST_P(EditorLayoutScaling, ControlsStayInsideTheWindowAndApart)
{
    const auto [width, height] = GetParam();
    openEditor();
    editor->setSize(width, height);
    EXPECT_EQ(content().getBounds(), juce::Rectangle<int>(0, 0, width, height))
        << "the content does not fill the editor";

    std::vector<juce::Component*> controls;
    for (auto* c : content().getChildren())
    {
        if (c->getBounds().isEmpty())
            continue;
        EXPECT_TRUE(content().getLocalBounds().contains(c->getBounds()))
            << c->getComponentID() << " reaches out of the window at " << width << " x " << height;
        if (isControl(*c))
            controls.push_back(c);
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->getBounds().intersects(controls[j]->getBounds()))
                << controls[i]->getComponentID() << " covers " << controls[j]->getComponentID()
                << " at " << width << " x " << height;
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

// Every parameter a user can set has a control on screen, except the tank's input gain, which hosts
// reach but the window hides: no place, and no keyboard focus that would lead into it.
TEST_F(EditorLayout, EveryParameterOfTheFirstReleaseIsShownButTheInputGain)
{
    using P = PatchEngine::ParameterTable;
    openEditor();
    for (std::size_t i = 0; i < P::FirstRelease::count; ++i)
    {
        const auto& row = P::row(i);
        if (!row.automatable())
            continue;
        auto* c = content().findChildWithID(row.id);
        ASSERT_NE(c, nullptr) << row.id << " has no control";
        if (i == P::tankInputGain)
        {
            EXPECT_TRUE(c->getBounds().isEmpty()) << "the r_InGain dial must stay hidden";
            EXPECT_FALSE(c->getWantsKeyboardFocus()) << "the hidden r_InGain dial takes the focus";
        }
        else
        {
            EXPECT_FALSE(c->getBounds().isEmpty()) << row.id << " has no place on screen";
        }
    }
}

TEST_F(EditorLayout, VersionLabelAndDonationLink)
{
    openEditor();
    auto& version = dynamic_cast<juce::Label&>(child("versionLabel"));
    EXPECT_EQ(version.getText(), " v" JucePlugin_VersionString);
    auto& link = dynamic_cast<juce::HyperlinkButton&>(child("donateLink"));
    EXPECT_EQ(link.getButtonText(), "donate to support development");
    EXPECT_EQ(link.getURL().toString(false), EditorContent::donationUrl);
    EXPECT_TRUE(link.getURL().isWellFormed());
}
