/*
 * Builds the plug-in window around the shared look-and-feel and the editor content, restoring its
 * size from the node the processor stores and writing the size back on every resize. The
 * constructor sets the constrainer's ratio and limits before reading the stored size, so the
 * restored size passes through the same limits. resized lays the content over the whole window,
 * and command-Z and command-shift-Z go to the processor's undo manager.
 */
#include "editor/PluginEditor.h"

#include "editor/EmbeddedFont.h"
#include "editor/Palette.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::Identifier widthProperty{"width"};
const juce::Identifier heightProperty{"height"};

// Falls back when the property is absent or outside [minimum, maximum]; for example, a stored
// width of 2000 against a maximum of 1280 gives the default 640.
int storedDimension(const juce::ValueTree& node, const juce::Identifier& property, int fallback,
                    int minimum, int maximum)
{
    const int value = node.getProperty(property, fallback);
    return value >= minimum && value <= maximum ? value : fallback;
}
} // namespace

PluginEditor::SharedLnf::SharedLnf()
{
    lnf.setDefaultSansSerifTypeface(EmbeddedFont::typeface());
    juce::LookAndFeel::setDefaultLookAndFeel(&lnf);
    // Fonts resolved before now would keep the system face.
    juce::Typeface::clearTypefaceCache();
}

PluginEditor::SharedLnf::~SharedLnf()
{
    // Clears the framework default before lnf is destroyed along with this object, and clears the
    // cache again so fonts resolved later no longer use the embedded face.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}

PluginEditor::PluginEditor(PluginProcessor& processor)
    : juce::AudioProcessorEditor(processor), undoManager(&processor.undoManager),
      content(processor.parameterState, processor.undoManager, processor)
{
    setResizable(true, true);
    // Set on the constrainer itself: the editor's own setResizeLimits would
    // resize at once and overwrite the stored size before it is read.
    auto* constrainer = getConstrainer();
    // 640/280, 320/140 and 1280/560 all give the same ratio, so the limits and the fixed aspect
    // ratio never conflict.
    constrainer->setFixedAspectRatio(static_cast<double>(defaultWidth) / defaultHeight);
    constrainer->setSizeLimits(minWidth, minHeight, maxWidth, maxHeight);

    const auto node = processor.copyEditorSize();
    // Width and height are checked separately, so one bad value falls back alone; the constrainer
    // then keeps the ratio.
    setSize(storedDimension(node, widthProperty, defaultWidth, minWidth, maxWidth),
            storedDimension(node, heightProperty, defaultHeight, minHeight, maxHeight));

    content.setBounds(getLocalBounds());
    addAndMakeVisible(content);
}

PluginEditor::~PluginEditor() = default;

void PluginEditor::paint(juce::Graphics& g)
{
    g.fillAll(Palette::black);
}

void PluginEditor::resized()
{
    content.setBounds(0, 0, getWidth(), getHeight());

    // Runs on every resize, including the one caused by setSize in the constructor.
    static_cast<PluginProcessor&>(processor).storeEditorSize(getWidth(), getHeight());
}

bool PluginEditor::keyPressed(const juce::KeyPress& key)
{
    // Linux reports command-Z as a lower-case 'z' and command-shift-Z as 'Z'.
    const auto isZ = key.getKeyCode() == 'Z' || key.getKeyCode() == 'z';
    if (isZ && key.getModifiers().isCommandDown())
    {
        if (key.getModifiers().isShiftDown())
            undoManager->redo();
        else
            undoManager->undo();
        // Consumes the key; every other key returns false and is passed on.
        return true;
    }
    return false;
}
