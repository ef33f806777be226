// Draws the editor as a user first sees it into a PNG, and lists the text it shows: each label's
// text, its ink's width and height in pixels (drawn at twice the size, so that a pixel is a small
// share of a letter), and the typeface the editor draws with. The lists of a Linux and a Windows
// build are compared by scripts/compare-editor-text.py: the same font, text of the same size.
//
//   editor-snapshot <picture.png>
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr float scale = 2.0f;

// The ink of a component's text: the box of the pixels that differ from the corner's colour.
juce::Rectangle<int> inkOf(const juce::Image& image)
{
    const auto background = image.getPixelAt(0, 0);
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - background.getRed()) +
                    std::abs(p.getGreen() - background.getGreen()) +
                    std::abs(p.getBlue() - background.getBlue()) >
                96)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? juce::Rectangle<int>()
                     : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}

void listLabels(juce::Component& component, int& index)
{
    for (auto* child : component.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*>(child);
            label != nullptr && label->isVisible() && label->getText().isNotEmpty() &&
            !label->getBounds().isEmpty())
        {
            const auto ink =
                inkOf(label->createComponentSnapshot(label->getLocalBounds(), true, scale));
            std::printf("label %d %d %d \"%s\"\n", index++, ink.getWidth(), ink.getHeight(),
                        label->getText().toRawUTF8());
        }
        listLabels(*child, index);
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: editor-snapshot <picture.png>\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    int status = 0;
    {
        PluginProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        const auto picture = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        const juce::File file(juce::String::fromUTF8(argv[1]));
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(picture, out))
        {
            std::fprintf(stderr, "editor-snapshot: cannot write %s\n", argv[1]);
            status = 1;
        }
        const auto face = editor->getLookAndFeel().getTypefaceForFont(juce::Font(14.0f));
        std::printf("size %d %d\n", editor->getWidth(), editor->getHeight());
        std::printf("typeface \"%s\"\n", face != nullptr ? face->getName().toRawUTF8() : "");
        // A line of the face alone at 100 px: its ink is the face's measure, apart from any layout.
        juce::Image sample(juce::Image::RGB, 1400, 160, true);
        {
            juce::Graphics g(sample);
            g.setColour(juce::Colours::white);
            g.setFont(juce::Font(face).withHeight(100.0f));
            g.drawSingleLineText("Lumasil 0123456789 % hz", 20, 120);
        }
        const auto ink = inkOf(sample);
        std::printf("label -1 %d %d \"sample\"\n", ink.getWidth(), ink.getHeight());
        int index = 0;
        listLabels(*editor, index);
    }
    return status;
}
