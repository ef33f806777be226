#include "EditorFixture.h"

#include "editor/DecayReadoutLabel.h"
#include "editor/Palette.h"

#include <cmath>

namespace
{
// Two swelling tones.
float tones(int channel, double t)
{
    const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t);
    return static_cast<float>(0.25 * swell * std::sin(2 * M_PI * 220.0 * (1 + 0.5 * channel) * t));
}

int countPixelsNear(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) +
                    std::abs(p.getGreen() - colour.getGreen()) +
                    std::abs(p.getBlue() - colour.getBlue()) <
                12)
                ++count;
        }
    return count;
}
} // namespace

class EditorScreenshot : public EditorTest::EditorFixture,
                         public ::testing::WithParamInterface<std::pair<int, int>>
{
};

// Renders the editor to a PNG, as the README shows it, and checks the picture
// holds the drawing rather than an empty window. docs/screenshot.png is the large one
// (scripts/update-screenshot.sh copies it there).
TEST_P(EditorScreenshot, WritesThePicture)
{
    const auto [width, height] = GetParam();
    auto& node = processor.parameterState.state;
    node.getOrCreateChildWithName("editor", nullptr)
        .setProperty("width", width, nullptr)
        .setProperty("height", height, nullptr);
    // As a user sees it while the reverb runs: read-out and level lights included.
    play(3.0, tones);
    openEditor();
    ASSERT_EQ(editor->getWidth(), width);
    const auto shown = dynamic_cast<DecayReadoutLabel&>(child("decayReadout")).getDisplayedText();
    EXPECT_GT(processor.patchDecayReadout.load(), 0.0);
    EXPECT_EQ(shown, DecayReadoutLabel::formatDecay(processor.patchDecayReadout.load()))
        << "the picture does not show the patch's read-out";

    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), width);
    ASSERT_EQ(image.getHeight(), height);

    // Value arcs, tracks and the background all appear; the black background
    // takes most of the window.
    const auto pixels = width * height;
    EXPECT_GT(countPixelsNear(image, Palette::black), pixels / 2);
    EXPECT_GT(countPixelsNear(image, Palette::blue), pixels / 400) << "no value arcs drawn";
    EXPECT_GT(countPixelsNear(image, Palette::babyYellow), pixels / 400) << "no tracks drawn";

    const juce::File folder(LUMASIL_SCREENSHOT_DIR);
    ASSERT_TRUE(folder.createDirectory());
    const auto file =
        folder.getChildFile("editor-" + juce::String(width) + "x" + juce::String(height) + ".png");
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    const auto reread = juce::ImageFileFormat::loadFrom(file);
    EXPECT_EQ(reread.getWidth(), width) << file.getFullPathName() << " is not a readable PNG";
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorScreenshot,
                         ::testing::Values(std::pair{640, 280}, std::pair{1280, 560}));
