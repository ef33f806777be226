/*
 * Drives the editor's dials, boxes and switches with synthetic mouse and key events and checks the
 * parameters, the undo history and the gestures the host sees. Each test starts from SetUp, with
 * the fixture's editor open and an empty undo history. Values are read in real units through
 * valueOf and normalised through parameter().getValue(). flushToUndoManager moves pending
 * parameter changes into the processor's undo manager, standing in for the tree state's timer, so
 * undo checks follow it.
 */
#include "EditorFixture.h"

#include "editor/Palette.h"
#include "editor/SwitchButton.h"

#include <malloc.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
const auto command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);

// With no text character, as for arrow keys and Return. character() gives the key code and the
// typed text the same char, as a user typing it would.
juce::KeyPress key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
{
    return juce::KeyPress(code, mods, text);
}

juce::KeyPress character(char c)
{
    return juce::KeyPress(c, {}, static_cast<juce::juce_wchar>(c));
}
} // namespace

class EditorControls : public EditorTest::EditorFixture
{
protected:
    void SetUp() override
    {
        // Cleared after opening, so canUndo in each test sees only that test's own gestures.
        openEditor();
        processor.undoManager.clearUndoHistory();
    }

    // The 0..1 value the host sees, unlike valueOf's real units.
    float normalised(const juce::String& id) { return parameter(id).getValue(); }

    // A point near the bottom of a dial, with room above for long drags.
    static juce::Point<float> startPoint(juce::Component& c)
    {
        // Centred horizontally, 5 pixels above the bottom edge.
        return {c.getWidth() / 2.0f, c.getHeight() - 5.0f};
    }
};

// 50 pixels move 0.5 of the normalised range, so one pixel is 0.01; with shift they move 0.05, a
// tenth as fast. For mix, whose range runs from 0 to 100 %, 0.5 is 50 %.
TEST_F(EditorControls, DragOfFiftyPixelsCoversHalfTheRangeOrATwentiethWithShift)
{
    struct Case
    {
        const char* id;
        bool fine;
        float expected;
    };
    // Linear, skewed and box parameters all move by normalised position.
    const Case cases[] = {
        {"mix", false, 0.5f},     {"mix", true, 0.05f},      {"r_Feedback", false, 0.5f},
        {"lfo1_bw", true, 0.05f}, {"himid_qf", false, 0.5f}, {"high_cut", false, 0.5f},
    };

    for (const auto& c : cases)
    {
        // Each case starts at the bottom, so an upward drag has the whole range to cover.
        parameter(c.id).setValueNotifyingHost(0.0f);
        auto& dial = control(c.id);
        drag(dial, startPoint(dial), -50, c.fine ? shift : juce::ModifierKeys{});
        // Compared as real values, within the parameter's 0.01 interval.
        auto& p = parameter(c.id);
        // A tolerance of 0.011 in real units allows one 0.01 interval step plus rounding.
        EXPECT_NEAR(valueOf(c.id), p.convertFrom0to1(c.expected), 0.011f)
            << c.id << (c.fine ? " with shift" : "") << " after a 50-pixel upward drag";
    }
}

TEST_F(EditorControls, DragClampsAtTheTopAndReversesAtOnce)
{
    setValue("pre_del", 0.0f);
    auto& dial = control("pre_del");
    const auto from = startPoint(dial);

    dial.mouseDown(mouseAt(dial, from));
    // 150 pixels would cover 1.5 ranges: the first 100 reach 500 ms and the last 50 are lost at
    // the top.
    dragMore(dial, from, -150);
    EXPECT_EQ(valueOf("pre_del"), 500.0f) << "dragging past the top must stop at the maximum";

    // Ten pixels back down lower the value by a tenth of the range straight
    // away: the extra 50 pixels beyond the top were not stored up.
    dragMore(dial, from.translated(0.0f, -150.0f), 10);
    // 10 pixels are 0.1 of the 0..500 ms range, so 500 - 50 = 450.
    EXPECT_NEAR(valueOf("pre_del"), 450.0f, 0.01f);
    // Released where the last move left the pointer, 140 pixels above the start.
    dial.mouseUp(mouseAt(dial, from.translated(0.0f, -140.0f)));
}

TEST_F(EditorControls, SlowShiftDragsAccumulateBelowTheParameterStep)
{
    // With shift one pixel moves "mod amount" (0..2, skewed) by far less than
    // its 0.01 step near the top; many such pixels must still add up.
    parameter("lfo1_bw").setValueNotifyingHost(0.0f);
    auto& dial = control("lfo1_bw");
    drag(dial, startPoint(dial), -100, shift);
    // With shift, each pixel is 0.001 normalised, so 100 pixels come to 0.1. If each pixel's
    // change were rounded to the step and dropped, the value would stay at 0.
    EXPECT_NEAR(valueOf("lfo1_bw"), parameter("lfo1_bw").convertFrom0to1(0.1f), 0.011f);
}

TEST_F(EditorControls, DoubleClickResetsToTheDefault)
{
    setValue("mix", 20.0f);
    auto& dial = control("mix");
    // From 20 % back to mix's default of 50 %, with the text box showing the new value at once.
    dial.mouseDoubleClick(mouseAt(dial, startPoint(dial), {}, 2));

    EXPECT_EQ(valueOf("mix"), 50.0f);
    EXPECT_EQ(dial.getTextBox().getText(), "50.0 %");
}

TEST_F(EditorControls, ArrowKeysStepByTheirKeySteps)
{
    struct Case
    {
        const char* id;
        float start;
        juce::KeyPress press;
        float expected;
    };
    // mix steps by 1 with or without shift; lfo1_rate steps by 1.0, or 0.1 with shift; himid_qf
    // steps by 0.1 with shift. mix at 100 and pre_del at 0.5 show that a step stops at the range's
    // end rather than passing it.
    const Case cases[] = {
        {"mix", 50.0f, key(juce::KeyPress::upKey), 51.0f},
        {"mix", 50.0f, key(juce::KeyPress::upKey, shift), 51.0f},
        {"mix", 50.0f, key(juce::KeyPress::downKey, shift), 49.0f},
        {"lfo1_rate", 0.2f, key(juce::KeyPress::upKey), 1.2f},
        {"lfo1_rate", 0.2f, key(juce::KeyPress::upKey, shift), 0.3f},
        {"lfo1_rate", 0.2f, key(juce::KeyPress::downKey, shift), 0.1f},
        {"himid_qf", 1.0f, key(juce::KeyPress::downKey, shift), 0.9f},
        {"mix", 100.0f, key(juce::KeyPress::upKey), 100.0f},
        {"pre_del", 0.5f, key(juce::KeyPress::downKey), 0.0f},
    };

    for (const auto& c : cases)
    {
        setValue(c.id, c.start);
        // Returning true means the dial took the key, so it goes no further up the component tree.
        EXPECT_TRUE(control(c.id).keyPressed(c.press)) << c.id << " ignored an arrow key";
        EXPECT_NEAR(valueOf(c.id), c.expected, 1.0e-4f)
            << c.id << " from " << c.start << " with " << c.press.getTextDescription();
    }
}

TEST_F(EditorControls, OtherKeysGoOnToTheParents)
{
    auto& dial = control("mix");
    // Tab, command-Z, a letter and Return must reach the window's focus traversal and shortcuts.
    for (const auto& k : {key(juce::KeyPress::tabKey), key('Z', command), character('a'),
                          key(juce::KeyPress::returnKey)})
        EXPECT_FALSE(dial.keyPressed(k)) << k.getTextDescription() << " was swallowed";
}

TEST_F(EditorControls, TypedValueIsCommittedByReturnAndShownFormatted)
{
    showInWindow();
    auto& dial = control("pre_del");
    // Keyboard focus needs the editor on screen, hence showInWindow first.
    ASSERT_TRUE(focus(dial));

    ASSERT_TRUE(pressKey(character('5')));
    auto& box = dial.getTextBox();
    ASSERT_TRUE(box.isBeingEdited()) << "a digit did not open the value editor";
    auto* textEditor = box.getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);
    EXPECT_EQ(textEditor->getText(), "5") << "the edit must start with the key that opened it";
    EXPECT_EQ(textEditor->getCaretPosition(), 1);
    EXPECT_EQ(textEditor->getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_EQ(textEditor->findColour(juce::CaretComponent::caretColourId), Palette::red);
    EXPECT_EQ(textEditor->findColour(juce::TextEditor::backgroundColourId),
              juce::Colours::transparentWhite);
    EXPECT_EQ(textEditor->getLeftIndent(), 4);
    EXPECT_EQ(textEditor->getTopIndent(), 1);

    pressKey(key(juce::KeyPress::returnKey));
    // The message loop is pumped because the edit may end after the key press returns.
    EXPECT_TRUE(EditorTest::pumpUntil([&] { return !box.isBeingEdited(); }));
    EXPECT_EQ(valueOf("pre_del"), 5.0f);
    EXPECT_EQ(box.getText(), "5.0 ms");
}

TEST_F(EditorControls, ValueEditorAdmitsFiveNumericCharactersOnly)
{
    showInWindow();
    auto& dial = control("pre_del");
    ASSERT_TRUE(focus(dial));

    ASSERT_TRUE(pressKey(character('1')));
    auto* textEditor = dial.getTextBox().getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);
    // After "1", the characters 2, 3, '.' and 4 are taken, making "123.4"; letters are refused
    // throughout, and once there are five characters everything after is refused.
    for (const char c : juce::String("abc2x3.4-5678").toStdString())
        pressKey(character(c));
    EXPECT_EQ(textEditor->getText(), "123.4");

    // Escape throws the edit away.
    pressKey(key(juce::KeyPress::escapeKey));
    EXPECT_TRUE(EditorTest::pumpUntil([&] { return !dial.getTextBox().isBeingEdited(); }));
    // pre_del keeps its default of 20 ms, as before the edit.
    EXPECT_EQ(valueOf("pre_del"), 20.0f);
    EXPECT_EQ(dial.getTextBox().getText(), "20.0 ms");
}

TEST_F(EditorControls, TypedTextOutsideTheRangeIsLimitedAndReformatted)
{
    struct Case
    {
        const char* typed;
        float expected;
        const char* shown;
    };
    // Typed values are clamped to 0..500 ms, and a lone "-" reads as 0. The display keeps one
    // decimal below 100 ("12.3 ms") and none from 100 up ("500 ms").
    const Case cases[] = {
        {"-5", 0.0f, "0.0 ms"},
        {"999", 500.0f, "500 ms"},
        {"-", 0.0f, "0.0 ms"},
        {"12.34", 12.34f, "12.3 ms"},
    };

    auto& box = control("pre_del").getTextBox();
    for (const auto& c : cases)
    {
        // Reset to 250 first, so that every typed case is a change to a new value.
        setValue("pre_del", 250.0f);
        box.setText(c.typed, juce::sendNotificationSync);
        EXPECT_NEAR(valueOf("pre_del"), c.expected, 1.0e-3f) << "typed " << c.typed;
        EXPECT_EQ(box.getText(), c.shown) << "typed " << c.typed;
    }
}

TEST_F(EditorControls, CommandZUndoesAndCommandShiftZRedoesTheLastGesture)
{
    auto& dial = control("mix");
    // 10 pixels up take mix from its default of 50 % to 60 %.
    drag(dial, startPoint(dial), -10);
    ASSERT_NEAR(valueOf("mix"), 60.0f, 1.0e-3f);
    flushToUndoManager();

    // Plain Z must be left for the parents and must change nothing.
    EXPECT_FALSE(pressKey(key('Z'))) << "plain Z must not be taken";
    EXPECT_NEAR(valueOf("mix"), 60.0f, 1.0e-3f);

    // Linux reports command-Z as a lower-case key code, command-shift-Z as upper.
    EXPECT_TRUE(pressKey(key('z', command)));
    EXPECT_NEAR(valueOf("mix"), 50.0f, 1.0e-3f) << "command-Z did not undo the drag";
    EXPECT_EQ(dial.getTextBox().getText(), "50.0 %") << "the dial did not follow the undo";

    EXPECT_TRUE(pressKey(key('Z', command.withFlags(juce::ModifierKeys::shiftModifier))));
    EXPECT_NEAR(valueOf("mix"), 60.0f, 1.0e-3f) << "command-shift-Z did not redo the drag";
}

TEST_F(EditorControls, EachGestureIsItsOwnUndoStep)
{
    auto& dial = control("mix");
    // The drag and the key step each become one undo step: 50 to 60, then 60 to 61. Two undos then
    // walk back through 60 to 50.
    drag(dial, startPoint(dial), -10);
    flushToUndoManager();
    dial.keyPressed(key(juce::KeyPress::upKey));
    flushToUndoManager();
    ASSERT_NEAR(valueOf("mix"), 61.0f, 1.0e-3f);

    processor.undoManager.undo();
    EXPECT_NEAR(valueOf("mix"), 60.0f, 1.0e-3f) << "undo took back more than the key step";
    processor.undoManager.undo();
    EXPECT_NEAR(valueOf("mix"), 50.0f, 1.0e-3f);
}

TEST_F(EditorControls, GesturesThatChangeNothingLeaveNoUndoStep)
{
    auto& dial = control("mix");
    setValue("mix", 100.0f);
    flushToUndoManager();
    processor.undoManager.clearUndoHistory();

    // A click without movement, a drag and a key press at the top, and a double-click on pre_del
    // at its default: none of them changes a value.
    dial.mouseDown(mouseAt(dial, startPoint(dial)));
    dial.mouseUp(mouseAt(dial, startPoint(dial)));
    drag(dial, startPoint(dial), -20); // already at the top
    dial.keyPressed(key(juce::KeyPress::upKey));
    auto& preDelay = control("pre_del"); // at its default
    preDelay.mouseDoubleClick(mouseAt(preDelay, startPoint(preDelay), {}, 2));
    flushToUndoManager();

    EXPECT_FALSE(processor.undoManager.canUndo()) << "a gesture without effect became undoable";
}

TEST_F(EditorControls, CompleteGesturesThatChangeNothingTellTheHostNothing)
{
    // Counts the change gestures the host would see.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override {}
        // Counts only gesture starts, since a gesture that begins is reported as begun.
        void parameterGestureChanged(int, bool starting) override { begun += starting ? 1 : 0; }
        int begun = 0;
    };

    struct Case
    {
        const char* id;
        float value;
        std::function<void(ParameterControl&)> gesture;
        const char* what;
    };
    // Each case sets a value and then makes a gesture that cannot move it: a key at either end of
    // the range, a double-click at the 20 ms default, or typing the current "1" for bass_mult.
    const Case cases[] = {
        {"mix", 100.0f, [](ParameterControl& c) { c.keyPressed(key(juce::KeyPress::upKey)); },
         "up arrow at the top"},
        {"mix", 0.0f, [](ParameterControl& c) { c.keyPressed(key(juce::KeyPress::downKey)); },
         "down arrow at the bottom"},
        {"pre_del", 20.0f,
         [this](ParameterControl& c) {
             // Captures this because mouseAt belongs to the fixture.
             c.mouseDoubleClick(mouseAt(c, {10.0f, 10.0f}, {}, 2));
         },
         "double-click at the default"},
        {"bass_mult", 1.0f,
         [](ParameterControl& c) { c.getTextBox().setText("1", juce::sendNotificationSync); },
         "typing the value it has"},
    };

    for (const auto& c : cases)
    {
        setValue(c.id, c.value);
        flushToUndoManager();
        processor.undoManager.clearUndoHistory();
        GestureCounter counter;
        parameter(c.id).addListener(&counter);
        c.gesture(control(c.id));
        // Removed before the flush and before counter leaves scope at the end of the iteration, so
        // it counts only the gesture itself.
        parameter(c.id).removeListener(&counter);
        flushToUndoManager();

        EXPECT_EQ(counter.begun, 0) << c.what << " began a host gesture";
        EXPECT_FALSE(processor.undoManager.canUndo()) << c.what << " became undoable";
        EXPECT_NEAR(valueOf(c.id), c.value, 1.0e-4f) << c.what;
    }
}

TEST_F(EditorControls, PointerReturnsToWhereTheDragBegan)
{
    showInWindow();
    auto& dial = control("mix");
    const auto from = startPoint(dial);
    drag(dial, from, -30);

    // The drag's start in screen coordinates. The 1.5-pixel tolerance allows for rounding between
    // the component's and the screen's coordinates.
    const auto expected = dial.localPointToGlobal(from);
    EXPECT_TRUE(EditorTest::pumpUntil(
        [&]
        { return juce::Desktop::getMousePosition().toFloat().getDistanceFrom(expected) < 1.5f; },
        1000))
        << "pointer at " << juce::Desktop::getMousePosition().toFloat().toString()
        << ", drag began at " << expected.toString();
}

TEST_F(EditorControls, HostChangesMoveTheControls)
{
    // Automation arrives on another thread; the attachment brings it over.
    auto& dial = control("pre_del");
    // The dial's text changes only once the message loop runs, hence pumpUntil after the thread
    // has finished.
    std::thread([this] { setValue("pre_del", 250.0f); }).join();
    EXPECT_TRUE(
        EditorTest::pumpUntil([&] { return dial.getTextBox().getText() == "250 ms"; }, 1000))
        << "the dial shows " << dial.getTextBox().getText();
}

TEST_F(EditorControls, TabFromTheWindowGoesToMix)
{
    showInWindow();
    ASSERT_TRUE(focus(content()));
    EXPECT_TRUE(pressKey(key(juce::KeyPress::tabKey)));
    EXPECT_TRUE(control("mix").hasKeyboardFocus(false)) << "Tab did not focus the mix dial";

    // From a control, Tab is the framework's traversal round the visible
    // controls; the hidden r_InGain dial is never reached.
    juce::StringArray visited;
    // Thirty presses are enough to go round every control at least once; each focused component is
    // recorded once by its ID.
    for (int i = 0; i < 30; ++i)
    {
        pressKey(key(juce::KeyPress::tabKey));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE(focused, nullptr);
        visited.addIfNotAlreadyThere(focused->getComponentID());
    }
    EXPECT_FALSE(visited.contains("r_InGain")) << "Tab reached the hidden r_InGain dial";
    EXPECT_TRUE(visited.contains("lowcut")) << "Tab never reached the low-cut switch";
    // Every control on screen, and the donation link.
    int shown = 0;
    // A control with empty bounds counts as hidden, as r_InGain is. The bool sum adds 1 for each
    // dial or switch on screen, and the 1 added below is the donation link.
    for (auto* c : content().getChildren())
        shown += (dynamic_cast<ParameterControl*>(c) != nullptr ||
                  dynamic_cast<SwitchButton*>(c) != nullptr) &&
                 !c->getBounds().isEmpty();
    EXPECT_EQ(visited.size(), shown + 1) << visited.joinIntoString(", ");
}

TEST_F(EditorControls, FocusMarksShowOnTheFocusedControlOnly)
{
    showInWindow();
    // Boxes as well as dials: a box has no graphic of its own, so its marks
    // are all that tells the user where the keys go.
    const std::pair<const char*, const char*> cases[] = {{"mix", "pre_del"}, {"bass_mult", "mix"}};

    for (const auto& [focusedID, otherID] : cases)
    {
        ASSERT_TRUE(focus(control(focusedID)));
        // The top-left focus mark is drawn in midGrey on the focused control; on any other control
        // the same pixel stays at the black background.
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
        // A pixel on the vertical arm of the top-left mark.
        const auto markPixel = [&](const char* id)
        {
            const auto bounds = child(id).getBounds();
            return image.getPixelAt(bounds.getX(), bounds.getY() + 2);
        };
        EXPECT_EQ(markPixel(focusedID), Palette::midGrey) << focusedID << " shows no focus mark";
        EXPECT_EQ(markPixel(otherID), Palette::black)
            << otherID << " shows a focus mark while " << focusedID << " has the focus";
    }
}

// An hour of a host automating two parameters on its audio thread, with the tree state flushing
// them at its timer's 50 Hz on the message thread: nothing of it enters the undo history, the
// heap stays where it was, and command-Z still takes back the editor's own gesture, not the
// host's automation.
TEST_F(EditorControls, HostAutomationNeverEntersTheUndoHistory)
{
    // 50 flushes a second for 3600 seconds is 180,000 flushes, each standing for one tick of the
    // tree state's timer.
    constexpr int flushes = 50 * 3600;
    constexpr int frames = 32;
    auto& feedback = parameter("r_Feedback");
    auto& size = parameter("Size");
    processor.prepareToPlay(48000.0, frames);
    juce::AudioBuffer<float> buffer(2, frames);
    juce::MidiBuffer midi;
    auto render = [&]
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    };
    render();
    flushToUndoManager();
    // Measured after one block and one flush, so that one-time allocations are not counted.
    // uordblks is the number of bytes glibc has handed out.
    const auto heapBefore = mallinfo2().uordblks;

    std::atomic<int> flushed{0};
    std::thread host(
        [&]
        {
            // One change of each per flush at least, and a block after every change.
            for (int i = 1; i <= flushes || flushed.load() < flushes; ++i)
            {
                // i % 100 sweeps feedback through 0.00..0.99, and (i * 7) % 100 moves Size along
                // another sequence, so both change on every pass. The loop runs at least flushes
                // times and then on until the main thread has finished its flushes.
                feedback.setValueNotifyingHost(static_cast<float>(i % 100) / 100.0f);
                size.setValueNotifyingHost(static_cast<float>((i * 7) % 100) / 100.0f);
                render();
            }
        });
    // This thread plays the message thread, flushing as fast as it can while the host thread
    // changes values.
    while (flushed.load() < flushes)
    {
        flushToUndoManager();
        ++flushed;
    }
    host.join();

    const auto heapAfter = mallinfo2().uordblks;
    const long grown = long(heapAfter) - long(heapBefore);
    std::cout << "[ heap ] after an hour of automation: " << grown << " bytes more, "
              << processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands() << " undo units\n";
    EXPECT_FALSE(processor.undoManager.canUndo()) << "host automation entered the undo history";
    // Growth under 1 << 20 bytes (1 MiB) is accepted.
    EXPECT_LT(grown, 1 << 20) << "the heap grew with the automation";

    auto& dial = control("mix");
    drag(dial, startPoint(dial), -10);
    ASSERT_NEAR(valueOf("mix"), 60.0f, 1.0e-3f);
    // A host change that arrives after the gesture and is flushed with it must not become part of
    // the gesture's undo step.
    feedback.setValueNotifyingHost(0.25f); // the host goes on automating after the gesture
    flushToUndoManager();
    EXPECT_TRUE(pressKey(key('z', command)));
    EXPECT_NEAR(valueOf("mix"), 50.0f, 1.0e-3f) << "command-Z did not undo the editor's drag";
    EXPECT_NEAR(normalised("r_Feedback"), 0.25f, 1.0e-6f) << "command-Z undid host automation";
    EXPECT_FALSE(processor.undoManager.canUndo()) << "more than the gesture was undoable";
}

// However many gestures the editor makes, the history keeps a bounded number of them.
TEST_F(EditorControls, TheUndoHistoryIsBounded)
{
    auto& dial = control("pre_del");
    // 3000 key steps alternating up and down, each a gesture of its own.
    for (int i = 0; i < 3000; ++i)
        dial.keyPressed(key(i % 2 == 0 ? juce::KeyPress::upKey : juce::KeyPress::downKey));
    const int kept = processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 3100) << "the history grows with every gesture";
    int undone = 0;
    while (processor.undoManager.undo())
        ++undone;
    // At least 30 steps can be undone, but fewer than 3000, so older steps are dropped.
    EXPECT_GE(undone, 30) << "fewer gestures than the history promises can be undone";
    EXPECT_LT(undone, 3000) << "every gesture was kept";
}
