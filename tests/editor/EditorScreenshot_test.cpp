#include "EditorFixture.h"

#include "editor/MyColours.h"

namespace
{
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
// holds the drawing rather than an empty window.
TEST_P(EditorScreenshot, WritesThePicture)
{
    const auto [width, height] = GetParam();
    auto& node = processor.parameterState.state;
    node.getOrCreateChildWithName("editor", nullptr)
        .setProperty("width", width, nullptr)
        .setProperty("height", height, nullptr);
    openEditor();
    ASSERT_EQ(editor->getWidth(), width);

    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), width);
    ASSERT_EQ(image.getHeight(), height);

    // Value arcs, tracks and the background all appear; the black background
    // takes most of the window.
    const auto pixels = width * height;
    EXPECT_GT(countPixelsNear(image, MyColours::black), pixels / 2);
    EXPECT_GT(countPixelsNear(image, MyColours::blue), pixels / 400) << "no value arcs drawn";
    EXPECT_GT(countPixelsNear(image, MyColours::babyYellow), pixels / 400) << "no tracks drawn";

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
