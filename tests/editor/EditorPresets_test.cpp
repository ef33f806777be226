#include "EditorFixture.h"

#include "processor/FactoryBank.h"
#include "processor/UserPresets.h"
#include "tests/support/TemporaryConfigHome.h"

#include <fstream>

namespace
{
const auto& bank = FactoryBank::presets;

// The item of the menu (or of one of its submenus) with that text.
struct FoundItem
{
    int id = 0;
    bool enabled = false;
    bool ticked = false;
    const juce::PopupMenu* subMenu = nullptr;
};

FoundItem findItem(const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text == text)
            return {item.itemID, item.isEnabled, item.isTicked, item.subMenu.get()};
    }
    return {};
}

// The texts of a menu's own items, without descending.
juce::StringArray texts(const juce::PopupMenu& menu)
{
    juce::StringArray result;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            result.add(it.getItem().text);
    return result;
}
} // namespace

// The editor with a preset folder of its own, as if the user's config home were empty.
class EditorPresets : public EditorTest::EditorFixture
{
protected:
    void SetUp() override { folder = UserPresets::folder(); }

    PresetSelector& selector() { return content().getPresetSelector(); }

    ::testing::AssertionResult shows(const juce::String& name)
    {
        if (EditorTest::pumpUntil([&] { return selector().getDisplayedName() == name; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the selector shows \"" << selector().getDisplayedName() << "\", not \"" << name
               << "\"";
    }

    void click(juce::Button& button)
    {
        const auto before = selector().getDisplayedName();
        button.triggerClick();
        // A click arrives through the message loop.
        EditorTest::pumpUntil([&] { return selector().getDisplayedName() != before; }, 500);
    }

    void saveUserPreset(std::size_t program, const std::string& name)
    {
        auto preset = bank()[program];
        preset.name = name;
        ASSERT_EQ(UserPresets::save(folder, preset), "");
    }

    // Answers the open dialog: its first button, or cancel.
    void answer(bool yes, const juce::String& typed = {})
    {
        ASSERT_TRUE(EditorTest::pumpUntil([&] { return selector().getOpenDialog() != nullptr; }))
            << "no dialog opened";
        auto* dialog = selector().getOpenDialog();
        if (typed.isNotEmpty())
        {
            auto* field = dialog->getTextEditor("name");
            ASSERT_NE(field, nullptr);
            field->setText(typed);
        }
        juce::Component::SafePointer<juce::AlertWindow> answered(dialog);
        dialog->exitModalState(yes ? 1 : 0);
        ASSERT_TRUE(EditorTest::pumpUntil([&] { return answered == nullptr; }))
            << "the dialog stayed open";
        // What the answer does comes after the dialog has gone.
        EditorTest::pumpFor(50);
    }

    TestSupport::TemporaryConfigHome configHome;
    std::string folder;
};

// The name follows wherever the sound comes from, and is marked once the sound was changed.
TEST_F(EditorPresets, NameAndChangedMarkFollowTheSound)
{
    openEditor();
    EXPECT_TRUE(shows("Default Settings"));
    // A dial turned in the editor.
    auto& size = control("Size");
    drag(size, size.getLocalBounds().getCentre().toFloat(), -20);
    EXPECT_TRUE(shows("Default Settings *"));
    // A program the host chose.
    processor.setCurrentProgram(12);
    EXPECT_TRUE(shows("Large Hall"));
    // The mix is a level, not part of the sound.
    setValue("mix", 100.0f);
    EditorTest::pumpFor(2 * PresetSelector::pollIntervalMs);
    EXPECT_EQ(selector().getDisplayedName(), "Large Hall");
    // Host automation of a setting.
    setValue("r_Damp", 3.0f);
    EXPECT_TRUE(shows("Large Hall *"));
}

// Previous and next step through the factory bank and then the user's presets, around at both
// ends; each step is one undo step.
TEST_F(EditorPresets, PreviousAndNextStepThroughBothBanks)
{
    saveUserPreset(3, "b mine");
    saveUserPreset(9, "A Mine");
    openEditor();
    const int last = static_cast<int>(bank().size()) - 1;

    click(selector().getNextButton());
    EXPECT_TRUE(shows(bank()[1].name));
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    click(selector().getPreviousButton());
    click(selector().getPreviousButton());
    EXPECT_TRUE(shows("b mine")) << "previous from the first preset goes to the last one";
    EXPECT_EQ(processor.getCurrentProgram(), 0) << "a user preset moved the host's program";
    click(selector().getPreviousButton());
    EXPECT_TRUE(shows("A Mine"));
    click(selector().getPreviousButton());
    EXPECT_TRUE(shows(bank()[static_cast<std::size_t>(last)].name));
    EXPECT_EQ(processor.getCurrentProgram(), last);
    click(selector().getNextButton());
    click(selector().getNextButton());
    click(selector().getNextButton());
    EXPECT_TRUE(shows("Default Settings")) << "next from the last preset goes to the first";

    // Eight steps, eight undo steps: undone, the sound is the first preset's again.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pressKey(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(shows("Default Settings"));
    EXPECT_FALSE(processor.undoManager.canUndo());
}

// The menu: the defaults alone at the top, one submenu per category in the bank's order, the
// user's presets, the files that were skipped and why, and the commands.
TEST_F(EditorPresets, MenuGroupsTheBankByCategory)
{
    saveUserPreset(20, "My Vocal");
    UserPresets::save(folder, bank()[1]); // creates the folder
    std::ofstream(folder + "/broken.preset") << "name = Broken\nSize = 500\n";
    openEditor();
    processor.setCurrentProgram(13);

    const auto menu = selector().buildMenu();
    const juce::StringArray expectedTop{"Default Settings",
                                        "Rooms",
                                        "Ambience",
                                        "Chambers",
                                        "Halls",
                                        "Plates",
                                        "Vocals",
                                        "Drums",
                                        "Long & special",
                                        "User presets",
                                        "My Vocal",
                                        bank()[1].name,
                                        "Skipped files",
                                        juce::String::fromUTF8("Save as\xe2\x80\xa6"),
                                        "Delete",
                                        "Show folder"};
    EXPECT_EQ(texts(menu).joinIntoString("|"), expectedTop.joinIntoString("|"));

    const auto halls = findItem(menu, "Halls");
    ASSERT_NE(halls.subMenu, nullptr);
    EXPECT_EQ(texts(*halls.subMenu), (juce::StringArray{"Small Hall", "Concert Hall", "Large Hall",
                                                        "Dark Hall", "Bright Hall"}));
    EXPECT_TRUE(halls.ticked) << "the category of the current preset is not marked";
    EXPECT_TRUE(findItem(*halls.subMenu, "Dark Hall").ticked);
    EXPECT_FALSE(findItem(menu, "Rooms").ticked);

    const auto skipped = findItem(menu, "broken.preset: line 2: 'Size' = 500 is outside 0 to 100");
    EXPECT_NE(skipped.id, 0) << "the skipped file is not named with its reason";
    EXPECT_FALSE(skipped.enabled);

    // Choosing from the menu loads the preset, as one undo step.
    selector().menuItemChosen(findItem(menu, "Cathedral").id);
    EXPECT_TRUE(shows("Cathedral"));
    EXPECT_EQ(processor.getCurrentProgram(), 25);
    selector().menuItemChosen(findItem(menu, "My Vocal").id);
    EXPECT_TRUE(shows("My Vocal"));
    EXPECT_TRUE(findItem(selector().buildMenu(), "My Vocal").ticked);
    ASSERT_TRUE(pressKey(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(shows("Cathedral"));
    ASSERT_TRUE(pressKey(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(shows("Dark Hall"));
}

// "Save as..." asks for a name and saves the sound as a user preset, which is then the current
// preset, unchanged; saving again under that name asks before replacing; "Delete" asks before
// deleting; cancelling changes nothing.
TEST_F(EditorPresets, SaveAsAndDeleteFromTheMenu)
{
    openEditor();
    showInWindow();
    processor.setCurrentProgram(12);
    setValue("Size", 44.0f);
    EXPECT_TRUE(shows("Large Hall *"));
    const auto file = juce::File(UserPresets::pathFor(folder, "Big Room"));

    selector().menuItemChosen(PresetSelector::saveAsItem);
    answer(false, "Big Room");
    EXPECT_FALSE(file.exists()) << "a cancelled save wrote a file";

    selector().menuItemChosen(PresetSelector::saveAsItem);
    answer(true, "Big Room");
    ASSERT_TRUE(EditorTest::pumpUntil([&] { return file.exists(); })) << "nothing was saved";
    EXPECT_TRUE(shows("Big Room"));
    const auto saved = UserPresets::read(file.getFullPathName().toStdString());
    ASSERT_TRUE(saved.preset.has_value()) << saved.error;
    EXPECT_EQ(saved.preset->value(PatchEngine::ParameterTable::size), 44.0);
    EXPECT_EQ(saved.preset->category, "User");

    // The same name again: asked first, then replaced.
    setValue("Size", 55.0f);
    selector().menuItemChosen(PresetSelector::saveAsItem);
    answer(true, "Big Room");
    answer(true);
    EXPECT_TRUE(shows("Big Room"));
    EXPECT_EQ(UserPresets::read(file.getFullPathName().toStdString())
                  .preset->value(PatchEngine::ParameterTable::size),
              55.0);

    auto menu = selector().buildMenu();
    const auto deleteMenu = findItem(menu, "Delete");
    ASSERT_NE(deleteMenu.subMenu, nullptr);
    ASSERT_TRUE(deleteMenu.enabled);
    const int deleteId = findItem(*deleteMenu.subMenu, "Big Room").id;
    selector().menuItemChosen(deleteId);
    answer(false);
    EXPECT_TRUE(file.exists()) << "deleted without asking";
    selector().menuItemChosen(deleteId);
    answer(true);
    EXPECT_FALSE(file.exists());
    menu = selector().buildMenu();
    EXPECT_EQ(findItem(menu, "Big Room").id, 0);
    EXPECT_FALSE(findItem(menu, "Delete").enabled) << "nothing is left to delete";
}

TEST_F(EditorPresets, ShowFolderCreatesAndOpensIt)
{
    openEditor();
    juce::File opened;
    selector().openFolder = [&](const juce::File& f) { opened = f; };
    selector().menuItemChosen(PresetSelector::showFolderItem);
    EXPECT_EQ(opened.getFullPathName(), juce::String(folder));
    EXPECT_TRUE(opened.isDirectory());
}

// A reopened session shows the preset it was saved with; one saved before the bank shows the
// defaults program, marked when its values are not the defaults.
TEST_F(EditorPresets, ReopenedSessionShowsTheSavedPreset)
{
    processor.setCurrentProgram(21);
    setValue("pre_del", 12.0f);
    juce::MemoryBlock session;
    processor.getStateInformation(session);

    // The same state as the plug-in wrote it before it had a bank: without the preset's record.
    juce::MemoryInputStream in(session, false);
    auto tree = juce::ValueTree::readFromStream(in);
    tree.removeChild(tree.getChildWithName("preset"), nullptr);
    juce::MemoryBlock old;
    {
        juce::MemoryOutputStream out(old, false);
        tree.writeToStream(out);
        out.writeInt(640);
        out.writeInt(280);
    }

    const struct
    {
        const char* what;
        const juce::MemoryBlock& state;
        const char* shown;
    } cases[] = {
        {"a session with a changed preset", session, "Vocal Hall *"},
        {"a session from before the bank", old, "Default Settings *"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PluginProcessor reopened;
        reopened.setStateInformation(c.state.getData(), static_cast<int>(c.state.getSize()));
        std::unique_ptr<PluginEditor> view(dynamic_cast<PluginEditor*>(reopened.createEditor()));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getContent().getPresetSelector().getDisplayedName(), c.shown);
        EXPECT_EQ(reopened.parameterState.getParameter("pre_del")->getValue(),
                  processor.parameterState.getParameter("pre_del")->getValue());
    }
}
