/*
 * Checks how the plug-in editor picks, limits and stores its size, which lives as "width" and
 * "height" properties of an "editor" child of the processor's parameter state. An opening editor
 * reads that child, resizing writes back to it, and getStateInformation/setStateInformation carry
 * it between processors. The cases pin the default of 640 x 280, the limits of 320 x 140 to 1280 x
 * 560 with the 640:280 ratio, where the corner resizer sits and how dragging it behaves. They also
 * check that the shared look-and-feel lasts only while at least one editor exists.
 */
#include "EditorFixture.h"

namespace
{
const juce::Identifier editorType{"editor"};

// Returns an invalid tree when no size has been stored yet, which is how the first test recognises
// a fresh processor.
juce::ValueTree editorNode(PluginProcessor& p)
{
    return p.parameterState.state.getChildWithName(editorType);
}
} // namespace

class EditorSize : public EditorTest::EditorFixture
{
};

TEST_F(EditorSize, FirstOpeningUsesTheDefaultAndStoresIt)
{
    ASSERT_FALSE(editorNode(processor).isValid()) << "a fresh processor already has a size";

    openEditor();

    EXPECT_EQ(editor->getWidth(), 640);
    EXPECT_EQ(editor->getHeight(), 280);
    const auto node = editorNode(processor);
    ASSERT_TRUE(node.isValid()) << "opening the editor did not create the \"editor\" child";
    EXPECT_EQ(static_cast<int>(node["width"]), 640);
    EXPECT_EQ(static_cast<int>(node["height"]), 280);
}

TEST_F(EditorSize, StoredSizeIsUsedWithinTheLimitsOnly)
{
    struct Case
    {
        juce::var width, height;
        int expectedWidth, expectedHeight;
        const char* what;
    };
    // A dimension out of range falls back to its own default only: 1300 wide gives 640 while 437
    // high is kept, and 319 x 139, one below each minimum, gives 640 x 280. 320 x 560 is accepted
    // although it is not 640:280, so a stored size is not forced to the ratio.
    const Case cases[] = {
        {1000, 437, 1000, 437, "inside the limits"},
        {1300, 437, 640, 437, "width above the limit"},
        {2000, 600, 640, 280, "both above"},
        {319, 139, 640, 280, "both below"},
        {320, 560, 320, 560, "at the limits"},
        {0, 0, 640, 280, "zeros from a short state block"},
        {{}, 500, 640, 500, "width missing"},
    };

    for (const auto& c : cases)
    {
        // The same child is reused across rows. Clearing it first stops the previous row, or what
        // the previous editor wrote, from leaking into this one.
        auto node = processor.parameterState.state.getOrCreateChildWithName(editorType, nullptr);
        node.removeAllProperties(nullptr);
        // A void width means the property is left absent rather than stored as a void value.
        if (!c.width.isVoid())
            node.setProperty("width", c.width, nullptr);
        node.setProperty("height", c.height, nullptr);

        openEditor();
        EXPECT_EQ(editor->getWidth(), c.expectedWidth) << c.what;
        EXPECT_EQ(editor->getHeight(), c.expectedHeight) << c.what;
        // The tree must hold the size the editor chose, not the value it found there.
        EXPECT_EQ(static_cast<int>(editorNode(processor)["width"]), c.expectedWidth)
            << c.what << ": the size opened is not the size stored";
        closeEditor();
    }
}

TEST_F(EditorSize, StateRestoredBeforeOpeningSetsTheSize)
{
    openEditor();
    editor->setSize(900, 394);
    juce::MemoryBlock state;
    // The state is taken while the editor is still open, so setSize alone must already have
    // written the size into the tree.
    processor.getStateInformation(state);
    closeEditor();

    // A separate processor, so the size can only come from the restored block.
    PluginProcessor other;
    other.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    std::unique_ptr<juce::AudioProcessorEditor> reopened(other.createEditor());
    EXPECT_EQ(reopened->getWidth(), 900);
    EXPECT_EQ(reopened->getHeight(), 394);
}

TEST_F(EditorSize, ResizingKeepsTheRatioWithinTheLimitsAndStoresTheSize)
{
    struct Case
    {
        int requestedWidth, requestedHeight;
        const char* what;
    };
    // 960 x 300 has a ratio of 3.2 and 700 x 500 a ratio of 1.4, against about 2.286 for 640:280.
    // The checks allow a 0.01 tolerance because the constrainer rounds to whole pixels.
    const Case cases[] = {
        {100, 40, "below the minimum"},       {5000, 3000, "above the maximum"},
        {960, 300, "too wide for the ratio"}, {700, 500, "too tall for the ratio"},
        {1280, 560, "the largest size"},
    };

    openEditor();
    for (const auto& c : cases)
    {
        // The request goes through the editor's constrainer. Each row starts from the size the
        // previous row left.
        editor->setBoundsConstrained({0, 0, c.requestedWidth, c.requestedHeight});
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();

        EXPECT_GE(w, 320) << c.what;
        EXPECT_LE(w, 1280) << c.what;
        EXPECT_GE(h, 140) << c.what;
        EXPECT_LE(h, 560) << c.what;
        EXPECT_NEAR(static_cast<double>(w) / h, 640.0 / 280.0, 0.01)
            << c.what << ": " << w << " x " << h << " breaks the aspect ratio";

        const auto node = editorNode(processor);
        EXPECT_EQ(static_cast<int>(node["width"]), w) << c.what << ": size not stored";
        EXPECT_EQ(static_cast<int>(node["height"]), h) << c.what << ": size not stored";
    }
}

TEST_F(EditorSize, CornerResizerSitsBottomRight)
{
    openEditor();
    editor->setSize(960, 420);

    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* c : editor->getChildren())
        if (auto* r = dynamic_cast<juce::ResizableCornerComponent*>(c))
            corner = r;
    ASSERT_NE(corner, nullptr) << "the editor has no corner resizer";
    // At 960 x 420 the 18-pixel resizer must sit at 960 - 18 = 942 and 420 - 18 = 402, so it has
    // to follow resizes.
    EXPECT_EQ(corner->getBounds(), juce::Rectangle<int>(942, 402, 18, 18));
    EXPECT_TRUE(editor->isResizable());
}

TEST_F(EditorSize, DraggingTheCornerKeepsTheRatioAndStopsAtTheLimits)
{
    // Each drag starts from 640 x 280. Moving 320 right and 140 down gives 960 x 420, and moving
    // 160 sideways gives a width of 800, with the height following as 800 x 280 / 640 = 350. The
    // far drags clamp at the limits.
    struct Case
    {
        float dx, dy;
        int expectedWidth, expectedHeight;
        const char* what;
    };
    // From 640 x 280 each time.
    const Case cases[] = {
        {3000.0f, 3000.0f, 1280, 560, "far out"},
        {-3000.0f, -3000.0f, 320, 140, "far in"},
        {320.0f, 140.0f, 960, 420, "along the diagonal"},
        {160.0f, 0.0f, 800, 350, "sideways: the height follows"},
    };

    openEditor();
    juce::ResizableCornerComponent* corner = nullptr;
    for (auto* c : editor->getChildren())
        if (auto* r = dynamic_cast<juce::ResizableCornerComponent*>(c))
            corner = r;
    ASSERT_NE(corner, nullptr);
    // Its mouse handlers are reached as a window would reach them.
    juce::Component& handle = *corner;

    // The press is at the middle of the 18-pixel handle, and each drag position is an offset from
    // it.
    const juce::Point<float> down{9.0f, 9.0f};
    const auto event = [&](juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, corner, corner, now, down, now, 1, true);
    };

    for (const auto& c : cases)
    {
        editor->setSize(640, 280);
        handle.mouseDown(event(down));
        handle.mouseDrag(event(down.translated(c.dx, c.dy)));
        handle.mouseUp(event(down.translated(c.dx, c.dy)));

        EXPECT_EQ(editor->getWidth(), c.expectedWidth) << c.what;
        EXPECT_EQ(editor->getHeight(), c.expectedHeight) << c.what;
        // Checked after the mouse-up, so the drag path must also write the size into the tree.
        EXPECT_EQ(static_cast<int>(editorNode(processor)["width"]), editor->getWidth()) << c.what;
        EXPECT_EQ(static_cast<int>(editorNode(processor)["height"]), editor->getHeight()) << c.what;
    }
}

TEST_F(EditorSize, LookAndFeelAndTypefaceLastWhileAnyEditorIsOpen)
{
    const auto editorLookInstalled = []
    { return dynamic_cast<EditorLnf*>(&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    // Guards against an earlier test leaving the look-and-feel installed, which would make the
    // later checks meaningless.
    ASSERT_FALSE(editorLookInstalled());

    openEditor();
    ASSERT_TRUE(editorLookInstalled()) << "opening an editor did not install its look-and-feel";
    EXPECT_EQ(juce::Font(14.0f).getTypefacePtr()->getName(), "League Spartan")
        << "the embedded typeface is not the default sans-serif";

    // A second instance of the plug-in shares it; closing one keeps it.
    PluginProcessor other;
    std::unique_ptr<juce::AudioProcessorEditor> second(other.createEditor());
    closeEditor();
    EXPECT_TRUE(editorLookInstalled()) << "closing one of two editors removed the look-and-feel";

    // Destroying the last remaining editor must remove the look-and-feel and give the default
    // sans-serif back.
    second.reset();
    EXPECT_FALSE(editorLookInstalled()) << "the look-and-feel outlived the last editor";
    EXPECT_NE(juce::Font(14.0f).getTypefacePtr()->getName(), "League Spartan");
}
