/*
 * Tests the editor's indicators and embedded resources: the low-cut and freeze buttons (toggling
 * by click and by Return, the icon shrinking while pressed, colour for state and focus, one undo
 * step per toggle), how the decay read-out formats its value and follows parameters, freeze and
 * the running patch, the colour ramp of the level lights and how they draw it, lookups in the
 * binary resources, and the look-and-feel's corner resizer. Tests that depend on painting or
 * keyboard focus put the editor in its own window and resize it to 1280 x 560 first. Undo checks
 * clear the history, toggle, call flushToUndoManager and then undo.
 */
#include "EditorFixture.h"

#include <BinaryData.h>

#include "editor/FreezeButton.h"
#include "editor/LowCutButton.h"
#include "editor/Palette.h"

namespace
{
// A modified Return that has to leave low cut alone.
const auto command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);

// Renders the component at scale 1 and reads its middle pixel; integer halving puts a 35 x 35
// component's centre at (17, 17).
juce::Colour centrePixel(juce::Component& c)
{
    const auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    return image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

class EditorIndicators : public EditorTest::EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    // A reference dynamic_cast throws if the child has another type, so a mismatched ID fails the
    // test.
    LowCutButton& lowCutButton() { return dynamic_cast<LowCutButton&>(child("lowcut")); }
    DecayReadoutLabel& decayReadout()
    {
        return dynamic_cast<DecayReadoutLabel&>(child("decayReadout"));
    }
};

TEST_F(EditorIndicators, ClickTogglesLowCutWithAPressedLook)
{
    auto& button = lowCutButton();
    ASSERT_FALSE(button.getIsOn());
    const auto restingIcon = button.getIcon().getBounds();
    const auto centre = button.getLocalBounds().getCentre().toFloat();

    // The toggle happens on mouseDown rather than on release, so the value is checked before
    // mouseUp.
    button.mouseDown(mouseAt(button, centre));
    EXPECT_EQ(valueOf("lowcut"), 1.0f) << "a click did not switch lowcut on";
    EXPECT_TRUE(button.getIsOn());
    const auto pressedIcon = button.getIcon().getBounds();
    // While held, the icon shrinks to 0.95 of its width around the same centre; mouseUp restores
    // the resting bounds.
    EXPECT_NEAR(pressedIcon.getWidth(), 0.95f * restingIcon.getWidth(), 0.01f)
        << "the icon did not shrink while pressed";
    EXPECT_NEAR(pressedIcon.getCentreX(), restingIcon.getCentreX(), 0.01f);

    button.mouseUp(mouseAt(button, centre));
    const auto released = button.getIcon().getBounds();
    EXPECT_NEAR(released.getX(), restingIcon.getX(), 0.01f) << "the icon did not come back";
    EXPECT_NEAR(released.getY(), restingIcon.getY(), 0.01f) << "the icon did not come back";
    EXPECT_NEAR(released.getWidth(), restingIcon.getWidth(), 0.01f) << "the icon stayed small";
    EXPECT_NEAR(released.getHeight(), restingIcon.getHeight(), 0.01f) << "the icon stayed small";

    // A full second click switches low cut off again, so each press flips the state once.
    button.mouseDown(mouseAt(button, centre));
    button.mouseUp(mouseAt(button, centre));
    EXPECT_EQ(valueOf("lowcut"), 0.0f) << "a second click did not switch lowcut off";
}

TEST_F(EditorIndicators, ReturnAloneTogglesLowCut)
{
    struct Case
    {
        juce::ModifierKeys mods;
        bool toggles;
    };
    // Only a plain Return is handled: command, shift or alt makes keyPressed return false and
    // leaves the value as it was.
    const Case cases[] = {
        {{}, true},
        {command, false},
        {juce::ModifierKeys(juce::ModifierKeys::shiftModifier), false},
        {juce::ModifierKeys(juce::ModifierKeys::altModifier), false},
    };

    auto& button = lowCutButton();
    for (const auto& c : cases)
    {
        const auto before = valueOf("lowcut");
        const auto handled =
            button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, c.mods, 0));
        EXPECT_EQ(handled, c.toggles) << c.mods.getRawFlags();
        EXPECT_EQ(valueOf("lowcut") != before, c.toggles)
            << "Return with modifiers " << c.mods.getRawFlags();
    }
    EXPECT_FALSE(button.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
}

TEST_F(EditorIndicators, IconColourShowsStateAndFocus)
{
    // The button can only take keyboard focus once the editor has a window.
    showInWindow();
    editor->setSize(1280, 560);
    auto& button = lowCutButton();

    // What the button actually paints: a point on the icon's upper arm (the
    // drawing's (200, 60) of 256 x 256, right of the caption's half) and the
    // caption, always mid grey, in the left half.
    const auto painted = [&](juce::Colour expected, const char* what)
    {
        const auto image = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
        const auto icon = button.getIcon().getBounds();
        // These fractions treat the icon's bounds as spanning x 16..240 and y 48..208 of the 256 x
        // 256 drawing: (200-16)/224 = 0.821 across and (60-48)/160 = 0.075 down.
        const auto onArm =
            icon.getRelativePoint((200.0f - 16.0f) / 224.0f, (60.0f - 48.0f) / 160.0f);
        EXPECT_EQ(image.getPixelAt(static_cast<int>(onArm.x), static_cast<int>(onArm.y)), expected)
            << what << ": icon painted in the wrong colour";

        int captionPixels = 0;
        // The scan stops at the middle and at the icon's left edge, so icon pixels never count as
        // caption.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth() / 2 && x < static_cast<int>(icon.getX()); ++x)
                captionPixels += image.getPixelAt(x, y) == Palette::midGrey ? 1 : 0;
        EXPECT_GT(captionPixels, 0) << what << ": no caption in mid grey";
    };

    // The icon goes through three colours in turn: mid grey when off and unfocused, a separate
    // fixed grey when focused, and blue when on.
    EXPECT_EQ(button.getIconColour(), Palette::midGrey) << "off and unfocused";
    painted(Palette::midGrey, "off and unfocused");
    ASSERT_TRUE(focus(button));
    EXPECT_EQ(button.getIconColour(), juce::Colour(0xff848484)) << "off and focused";
    painted(juce::Colour(0xff848484), "off and focused");
    // The value is set while the button still has focus, so the on colour wins over the focus
    // colour.
    setValue("lowcut", 1.0f);
    EXPECT_EQ(button.getIconColour(), Palette::blue) << "on";
    painted(Palette::blue, "on");
}

TEST_F(EditorIndicators, LowCutToggleIsOneUndoStep)
{
    processor.undoManager.clearUndoHistory();
    auto& button = lowCutButton();
    button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The flush copies the pending parameter change into the tree, so the undo manager has a step
    // to undo.
    flushToUndoManager();
    processor.undoManager.undo();
    EXPECT_EQ(valueOf("lowcut"), 0.0f);
    EXPECT_FALSE(button.getIsOn()) << "the button did not follow the undo";
}

// The freeze switch: a click or Return toggles it, each toggle one undo step, and its caption is
// lit while the reverb is frozen.
TEST_F(EditorIndicators, FreezeSwitchTogglesAndIsLitWhileOn)
{
    showInWindow();
    editor->setSize(1280, 560);
    auto& button = dynamic_cast<FreezeButton&>(child("freeze"));
    // Only exact blue pixels count, so blended edge pixels are left out; more than 20 is required
    // to count as lit.
    const auto litPixels = [&]
    {
        const auto image = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt(x, y) == Palette::blue ? 1 : 0;
        return lit;
    };
    ASSERT_FALSE(button.getIsOn());
    EXPECT_EQ(litPixels(), 0) << "lit while off";

    const auto centre = button.getLocalBounds().getCentre().toFloat();
    button.mouseDown(mouseAt(button, centre));
    button.mouseUp(mouseAt(button, centre));
    EXPECT_EQ(valueOf("freeze"), 1.0f) << "a click did not freeze";
    EXPECT_TRUE(button.getIsOn());
    EXPECT_GT(litPixels(), 20) << "not lit while on";

    // The history is cleared after the click, so the undo below can only revert the Return toggle,
    // which returns to frozen.
    processor.undoManager.clearUndoHistory();
    EXPECT_TRUE(button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(valueOf("freeze"), 0.0f) << "Return did not switch freeze off";
    flushToUndoManager();
    processor.undoManager.undo();
    EXPECT_EQ(valueOf("freeze"), 1.0f) << "the toggle was not one undo step";
    EXPECT_TRUE(button.getIsOn()) << "the switch did not follow the undo";
}

TEST_F(EditorIndicators, DecayReadOutFormats)
{
    struct Case
    {
        double seconds;
        const char* shown;
    };
    // Two decimals followed by " sec": 2.499 rounds to 2.50, 500 is still shown as a time, and
    // anything above 500 shows Infinity.
    const Case cases[] = {
        {0.0, "0.00 sec"},     {2.5, "2.50 sec"},    {2.499, "2.50 sec"},
        {500.0, "500.00 sec"}, {500.01, "Infinity"}, {1.0e9, "Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecayReadoutLabel::formatDecay(c.seconds), c.shown) << c.seconds;
}

TEST_F(EditorIndicators, DecayReadOutFollowsTheProcessor)
{
    // Before any block is processed, the read-out comes from the parameters alone; setting
    // r_Feedback to 30 changes it from 5.10 to 3.21 sec.
    auto& label = decayReadout();
    // Before the first block, the reverb time the settings give.
    EXPECT_EQ(label.getDisplayedText(), "5.10 sec") << "a fresh editor shows the defaults' decay";
    setValue("r_Feedback", 30.0f);
    EXPECT_TRUE(EditorTest::pumpUntil([&] { return label.getDisplayedText() == "3.21 sec"; }, 1000))
        << "the read-out shows " << label.getDisplayedText();

    // Once the patch runs, what it reads.
    play(0.05);
    processor.patchDecayReadout = 2.5;
    EXPECT_TRUE(EditorTest::pumpUntil([&] { return label.getDisplayedText() == "2.50 sec"; }, 1000))
        << "the read-out shows " << label.getDisplayedText();

    processor.patchDecayReadout = 501.0;
    EXPECT_TRUE(
        EditorTest::pumpUntil([&] { return label.getDisplayedText() == "Infinity"; }, 1000));
}

// Frozen, the reverb never decays: the read-out says so, before the first block and while the
// patch runs, and shows a time again once the freeze is off.
TEST_F(EditorIndicators, DecayReadOutSaysInfinityWhileFrozen)
{
    auto& label = decayReadout();
    setValue("freeze", 1.0f);
    EXPECT_TRUE(EditorTest::pumpUntil([&] { return label.getDisplayedText() == "Infinity"; }, 1000))
        << "before the first block the read-out shows " << label.getDisplayedText();
    // 0.5 s at 48 kHz is 24000 samples, which is 47 blocks, the last one starting at sample 23552.
    play(0.5);
    EXPECT_TRUE(EditorTest::pumpUntil([&] { return label.getDisplayedText() == "Infinity"; }, 1000))
        << "while frozen the read-out shows " << label.getDisplayedText();
    setValue("freeze", 0.0f);
    // After unfreezing, any time ending in " sec" passes, since the measured value is not fixed.
    play(0.5);
    EXPECT_TRUE(
        EditorTest::pumpUntil([&] { return label.getDisplayedText().endsWith(" sec"); }, 1000))
        << "after the freeze the read-out shows " << label.getDisplayedText();
}

TEST_F(EditorIndicators, LevelLightColours)
{
    struct Case
    {
        float level;
        juce::Colour expected;
        const char* what;
    };
    // The cases describe a ramp: dark grey below 0.001 (-60 dBFS), green toward yellow up to
    // 0.1259 (-18 dBFS), yellow toward red up to 1.0, and red above full scale; each channel may
    // differ by 3 in total.
    const Case cases[] = {
        {0.0f, juce::Colour(0xff555555), "silence"},
        {0.00099f, juce::Colour(0xff555555), "just below -60 dBFS"},
        {0.5f * 0.1259f, juce::Colour(0xff80c000), "halfway to -18 dBFS"},
        {0.1259f, juce::Colour(0xffffff00), "-18 dBFS"},
        {0.1259f + 0.5f * 0.8741f, juce::Colour(0xffff8000), "halfway to full scale"},
        {1.0f, juce::Colour(0xffff0000), "0 dBFS"},
        {4.0f, juce::Colour(0xffff0000), "above full scale"},
    };
    for (const auto& c : cases)
    {
        const auto actual = GainIndicator::colourForLevel(c.level);
        EXPECT_LE(std::abs(actual.getRed() - c.expected.getRed()) +
                      std::abs(actual.getGreen() - c.expected.getGreen()) +
                      std::abs(actual.getBlue() - c.expected.getBlue()),
                  3)
            << c.what << ": " << actual.toDisplayString(true);
    }

    // Just above -60 dBFS the light is green, not yet tinted towards yellow.
    const auto justAbove = GainIndicator::colourForLevel(0.00101f);
    // Just over the threshold the light is already the green end of the ramp, with no red mixed in
    // yet.
    EXPECT_EQ(justAbove.getGreen(), 0x80);
    EXPECT_LE(justAbove.getRed(), 2);
}

TEST_F(EditorIndicators, LightsDrawTheirMetersCurrentLevel)
{
    // A zero ramp makes the meter jump straight to a new level.
    processor.inputLevel.reset(48000.0, 0.0);
    processor.outputLevel.reset(48000.0, 0.0);
    processor.inputLevel.setTargetValue(1.0f);
    processor.outputLevel.setTargetValue(0.1259f);
    // The lights are laid out at a known size before their centre pixels are sampled.
    editor->setSize(1280, 560);

    auto& input = child("inputIndicator");
    auto& output = child("outputIndicator");
    EXPECT_TRUE(dynamic_cast<GainIndicator&>(input).showsInput());
    EXPECT_EQ(centrePixel(input), juce::Colour(0xffff0000)) << "the input light is not red";
    EXPECT_EQ(centrePixel(output), juce::Colour(0xffffff00)) << "the output light is not yellow";

    // No pumping happens before the snapshot, so the light shows the meter's level at the moment
    // it paints.
    processor.inputLevel.setTargetValue(0.0f);
    EXPECT_EQ(centrePixel(input), juce::Colour(0xff555555)) << "a silent input is not dark";
}

TEST(EditorResources, LookupByName)
{
    struct Case
    {
        const char* name;
        bool present;
        const char* originalFile;
    };
    // Lookup goes by the generated identifier: "highpass.svg", the file name, is not found, and
    // neither is an empty name.
    const Case cases[] = {
        {"LeagueSpartanMedium_otf", true, "LeagueSpartanMedium.otf"},
        {"highpass_svg", true, "highpass.svg"},
        {"FuturaMedium_ttf", false, nullptr},
        {"highpass.svg", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases)
    {
        // Starting from -1 makes sure an unknown name really writes 0 into size, not just leaves
        // it as it was.
        int size = -1;
        const auto* data = BinaryData::getNamedResource(c.name, size);
        const auto* original = BinaryData::getNamedResourceOriginalFilename(c.name);
        if (c.present)
        {
            EXPECT_NE(data, nullptr) << c.name;
            EXPECT_GT(size, 0) << c.name;
            ASSERT_NE(original, nullptr) << c.name;
            EXPECT_STREQ(original, c.originalFile);
        }
        else
        {
            EXPECT_EQ(data, nullptr) << c.name << " should be unknown";
            EXPECT_EQ(size, 0) << c.name << ": an unknown name must report size 0";
            EXPECT_EQ(original, nullptr) << c.name;
        }
    }
}

TEST(EditorResources, IconIsOneEvenOddPathOnASquareViewBox)
{
    const auto svg = juce::parseXML(
        juce::String::fromUTF8(BinaryData::highpass_svg, BinaryData::highpass_svgSize));
    ASSERT_NE(svg, nullptr) << "the icon is not XML";
    EXPECT_EQ(svg->getStringAttribute("viewBox"), "0 0 256 256");
    ASSERT_EQ(svg->getNumChildElements(), 1);
    const auto* path = svg->getChildElement(0);
    EXPECT_TRUE(path->hasTagName("path"));
    EXPECT_EQ(path->getStringAttribute("fill-rule"), "evenodd");

    // It rises from the lower left to the upper right, as a high-pass does.
    const auto drawing = juce::Drawable::createFromSVG(*svg);
    ASSERT_NE(drawing, nullptr);
    const auto outline = drawing->getOutlineAsPath();
    EXPECT_TRUE(outline.contains(30.0f, 196.0f));
    EXPECT_TRUE(outline.contains(226.0f, 60.0f));
    EXPECT_FALSE(outline.contains(30.0f, 60.0f));
    EXPECT_FALSE(outline.contains(226.0f, 196.0f));
}

TEST(EditorResources, FontLoadsAsTheEditorTypeface)
{
    const auto face = juce::Typeface::createSystemTypefaceFor(
        BinaryData::LeagueSpartanMedium_otf, BinaryData::LeagueSpartanMedium_otfSize);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getName(), "League Spartan");
}

TEST(EditorLookAndFeel, CornerResizerTurnsBlueUnderTheMouse)
{
    struct Case
    {
        bool over, dragging;
        juce::Colour expected;
    };
    // The mouse being over the resizer makes it blue whether or not it is dragging; dragging alone
    // leaves it black grey.
    const Case cases[] = {
        {false, false, Palette::blackGrey},
        {true, false, Palette::blue},
        {true, true, Palette::blue},
        {false, true, Palette::blackGrey},
    };

    EditorLnf lnf;
    for (const auto& c : cases)
    {
        // The image starts fully transparent, so the check at (2, 2) catches any paint outside the
        // corner.
        juce::Image image(juce::Image::ARGB, 36, 36, true);
        {
            // The inner scope ends the Graphics context before the pixels are read.
            juce::Graphics g(image);
            lnf.drawCornerResizer(g, 36, 36, c.over, c.dragging);
        }
        // The bottom-right corner lies under the first, thickest-covered stroke.
        EXPECT_EQ(image.getPixelAt(34, 34), c.expected)
            << "over " << c.over << ", dragging " << c.dragging;
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0) << "drew outside the corner";
    }
}
