/*
 * Drives the preset bar: a timer and every load refresh the shown name from the processor's
 * current-preset status, while the arrows and the popup menu load presets through the processor.
 * Positions form one sequence, the factory bank first and then the user listing, so place n at or
 * past the factory count is user preset n minus that count. Menu ids map onto the same places by
 * range. The user folder is read again before each menu and each step and after each delete. At
 * most one question or save dialog is open at a time, tracked through a safe pointer.
 */
#include "editor/PresetSelector.h"

#include "editor/Palette.h"
#include "processor/FactoryBank.h"
#include "processor/PluginProcessor.h"

namespace
{
// Shares of the bar's height.
constexpr float fontShare = 0.62f;
constexpr float arrowShare = 0.32f;
// Our typeface runs wide; long names are squeezed this far before they are cut short.
constexpr float narrowestTextScale = 0.7f;
const juce::String nameField{"name"};

// Places 0 to this count minus one are factory programs; places from this count on are user
// presets.
int factoryCount()
{
    return static_cast<int>(FactoryBank::presets().size());
}
} // namespace

PresetSelector::ArrowButton::ArrowButton(const juce::String& name, bool pointsLeft)
    : juce::Button(name), left(pointsLeft)
{
    // Clicking an arrow leaves keyboard focus where it was.
    setWantsKeyboardFocus(false);
}

void PresetSelector::ArrowButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    const float size = arrowShare * area.getHeight();
    const auto centre = area.getCentre();
    // The tip lies half a size from the centre on the side it points to, with the base half a size
    // on the other side and 1.2 sizes tall; on a 30-pixel bar the size is 9.6, so the left arrow's
    // tip sits 4.8 pixels left of centre.
    const float tip = left ? -size * 0.5f : size * 0.5f;
    juce::Path arrow;
    arrow.addTriangle(centre.x + tip, centre.y, centre.x - tip, centre.y - size * 0.6f,
                      centre.x - tip, centre.y + size * 0.6f);
    g.setColour(down ? Palette::blue : highlighted ? Palette::grey : Palette::midGrey);
    g.fillPath(arrow);
}

PresetSelector::PresetSelector(PluginProcessor& p) : processor(p)
{
    // Not a stop for Tab: the keyboard keeps moving among the controls as it always did.
    setWantsKeyboardFocus(false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    previousButton.onClick = [this] { previous(); };
    nextButton.onClick = [this] { next(); };
    addAndMakeVisible(previousButton);
    addAndMakeVisible(nextButton);
    // By default the folder is handed to the system to open.
    openFolder = [](const juce::File& folder) { folder.startAsProcess(); };
    // The name shows at once and is then polled every 100 ms.
    refresh();
    startTimer(pollIntervalMs);
}

PresetSelector::~PresetSelector()
{
    stopTimer();
    // A dialog left open would call back into a selector that is gone.
    if (auto* open = dialog.getComponent())
        delete open;
}

juce::String PresetSelector::displayName(const CurrentPreset::Status& status)
{
    // A changed "Large Hall" shows as "Large Hall *".
    return status.changed ? status.name + changedMark : status.name;
}

void PresetSelector::timerCallback()
{
    refresh();
}

void PresetSelector::refresh()
{
    auto name = displayName(processor.currentPreset.status());
    // Title and repaint change only when the text does, so a poll with nothing new costs one
    // string comparison.
    if (name != shownName)
    {
        shownName = std::move(name);
        setTitle(shownName);
        repaint();
    }
}

juce::Rectangle<int> PresetSelector::getNameArea() const
{
    // Squares as wide as the bar is high belong to the arrows at each end; a 300 by 30 bar leaves
    // a name area 240 wide starting at x 30.
    return getLocalBounds().withTrimmedLeft(getHeight()).withTrimmedRight(getHeight());
}

void PresetSelector::resized()
{
    previousButton.setBounds(getLocalBounds().removeFromLeft(getHeight()));
    nextButton.setBounds(getLocalBounds().removeFromRight(getHeight()));
}

void PresetSelector::paint(juce::Graphics& g)
{
    const auto area = getNameArea();
    g.setColour(Palette::blackGrey);
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 3.0f, 1.0f);
    g.setColour(Palette::grey);
    g.setFont(juce::Font(fontShare * static_cast<float>(getHeight())));
    g.drawFittedText(shownName, area.reduced(2, 0), juce::Justification::centred, 1,
                     narrowestTextScale);
}

void PresetSelector::mouseDown(const juce::MouseEvent& e)
{
    // Only a press inside the name area opens the menu.
    if (!getNameArea().contains(e.getPosition()))
        return;
    juce::Component::SafePointer<PresetSelector> safe(this);
    // The menu is asynchronous, so the selector may be gone before a choice is made; the safe
    // pointer catches that, and id 0 means dismissed without a choice.
    buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                              [safe](int chosen)
                              {
                                  if (safe != nullptr && chosen != 0)
                                      safe->menuItemChosen(chosen);
                              });
}

void PresetSelector::scanUserFolder()
{
    userPresets = UserPresets::scan(UserPresets::folder());
}

juce::PopupMenu PresetSelector::buildMenu()
{
    // Read first, so the user entries, their ids and the tick on the current place match the
    // folder as it is now.
    scanUserFolder();
    const int place = currentPlace();
    const auto& bank = FactoryBank::presets();

    juce::PopupMenu menu;
    // The defaults stand alone at the top; the rest by category, in the bank's order.
    menu.addItem(factoryItems, bank.front().name, true, place == 0);
    juce::StringArray categories;
    // Categories are collected from program 1 on, each once, in the order they first appear.
    for (std::size_t i = 1; i < bank.size(); ++i)
        categories.addIfNotAlreadyThere(bank[i].category);
    for (const auto& category : categories)
    {
        juce::PopupMenu sub;
        bool holdsCurrent = false;
        for (std::size_t i = 1; i < bank.size(); ++i)
            if (juce::String(bank[i].category) == category)
            {
                const bool current = place == static_cast<int>(i);
                holdsCurrent = holdsCurrent || current;
                sub.addItem(factoryItems + static_cast<int>(i), bank[i].name, true, current);
            }
        // A submenu is ticked when it holds the current preset.
        menu.addSubMenu(category, sub, true, nullptr, holdsCurrent);
    }

    menu.addSeparator();
    menu.addSectionHeader("User presets");
    juce::PopupMenu deleteMenu;
    // User preset j gets id userItems + j and is ticked when place factoryCount() + j is current;
    // the same j gives its delete item deleteItems + j.
    for (std::size_t j = 0; j < userPresets.presets.size(); ++j)
    {
        const juce::String name(userPresets.presets[j].preset.name);
        menu.addItem(userItems + static_cast<int>(j), name, true,
                     place == factoryCount() + static_cast<int>(j));
        deleteMenu.addItem(deleteItems + static_cast<int>(j), name);
    }
    if (userPresets.presets.empty())
        menu.addItem(-1, "(none yet)", false);
    if (!userPresets.skipped.empty())
    {
        juce::PopupMenu skipped;
        // Skipped files are listed disabled, with their reasons, so skippedItems ids never come
        // back as a choice.
        for (std::size_t k = 0; k < userPresets.skipped.size(); ++k)
            skipped.addItem(skippedItems + static_cast<int>(k),
                            juce::String(userPresets.skipped[k].file) + ": " +
                                juce::String(userPresets.skipped[k].reason),
                            false);
        menu.addSubMenu("Skipped files", skipped);
    }

    menu.addSeparator();
    menu.addItem(saveAsItem, juce::String::fromUTF8("Save as\xe2\x80\xa6"));
    // The Delete submenu is disabled while there are no user presets.
    menu.addSubMenu("Delete", deleteMenu, !userPresets.presets.empty());
    menu.addItem(showFolderItem, "Show folder");
    return menu;
}

void PresetSelector::menuItemChosen(int itemId)
{
    const auto userCount = static_cast<int>(userPresets.presets.size());
    // Ranges are checked against the present counts; with 20 factory presets, id 5 loads program 4
    // and id 1003 loads user place 3. Ids outside every range do nothing.
    if (itemId >= factoryItems && itemId < factoryItems + factoryCount())
        loadFactory(itemId - factoryItems);
    else if (itemId >= userItems && itemId < userItems + userCount)
        loadUser(static_cast<std::size_t>(itemId - userItems));
    else if (itemId >= deleteItems && itemId < deleteItems + userCount)
        confirmDelete(static_cast<std::size_t>(itemId - deleteItems));
    else if (itemId == saveAsItem)
        askToSaveAs();
    else if (itemId == showFolderItem)
    {
        const juce::File folder(UserPresets::folder());
        // Created first, so there is something to open even before any preset has been saved.
        folder.createDirectory();
        if (openFolder)
            openFolder(folder);
    }
}

int PresetSelector::currentPlace() const
{
    // A factory preset's program number is already its place.
    const auto status = processor.currentPreset.status();
    if (!status.user)
        return status.program;
    const auto& presets = userPresets.presets;
    // The file it came from, else (a session reopened) the first of that name.
    for (std::size_t j = 0; j < presets.size(); ++j)
        if (status.file.isNotEmpty() && juce::String(presets[j].path) == status.file)
            return factoryCount() + static_cast<int>(j);
    // The two loops exclude each other: when a file is recorded only a path match counts, and
    // without one only a name match counts.
    for (std::size_t j = 0; j < presets.size(); ++j)
        if (status.file.isEmpty() && juce::String(presets[j].preset.name) == status.name)
            return factoryCount() + static_cast<int>(j);
    return -1;
}

void PresetSelector::previous()
{
    step(-1);
}

void PresetSelector::next()
{
    step(1);
}

void PresetSelector::step(int direction)
{
    scanUserFolder();
    const int total = factoryCount() + static_cast<int>(userPresets.presets.size());
    int place = currentPlace();
    // A user preset that is gone: step on from the host's program.
    if (place < 0)
        place = processor.currentPreset.program();
    // The double modulo keeps negative steps in range; with 12 places, stepping back from place 0
    // gives (-1 % 12 + 12) % 12 = 11, the last.
    const int target = ((place + direction) % total + total) % total;
    if (target < factoryCount())
        loadFactory(target);
    else
        loadUser(static_cast<std::size_t>(target - factoryCount()));
}

void PresetSelector::loadFactory(int program)
{
    // Factory loads pass their program and no path, while user loads pass -1 and the file's path;
    // both pass the undo manager, and both refresh at once instead of waiting for the next poll.
    processor.currentPreset.load(FactoryBank::presets()[static_cast<std::size_t>(program)], program,
                                 {}, &processor.undoManager);
    refresh();
}

void PresetSelector::loadUser(std::size_t place)
{
    const auto& entry = userPresets.presets[place];
    processor.currentPreset.load(entry.preset, -1, juce::String(entry.path),
                                 &processor.undoManager);
    refresh();
}

void PresetSelector::askToSaveAs()
{
    // A request made while another dialog is open is dropped.
    if (dialog != nullptr)
        return;
    // The final true passed to enterModalState deletes the window when it is dismissed; the
    // destructor deletes it if it is still open.
    auto* window = new juce::AlertWindow("Save preset", "Save the current sound as a preset named:",
                                         juce::MessageBoxIconType::NoIcon, this);
    const auto status = processor.currentPreset.status();
    // Prefilled with the current name.
    window->addTextEditor(nameField, status.name, {});
    if (auto* field = window->getTextEditor(nameField))
        field->setInputRestrictions(static_cast<int>(PresetText::maxLabelBytes));
    window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    dialog = window;
    juce::Component::SafePointer<PresetSelector> safe(this);
    juce::Component::SafePointer<juce::AlertWindow> asked(window);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [safe, asked](int result)
                                {
                                    // Result 0 is Cancel or Escape.
                                    if (safe == nullptr || asked == nullptr || result == 0)
                                        return;
                                    const auto name =
                                        asked->getTextEditorContents(nameField).trim();
                                    // The text is read while the window still exists. Saving is
                                    // posted to run later, after the dismissed window is deleted,
                                    // so dialog is empty again and save's Replace question can
                                    // open.
                                    juce::MessageManager::callAsync(
                                        [safe, name]
                                        {
                                            if (safe != nullptr)
                                                safe->save(name);
                                        });
                                }),
                            true);
}

void PresetSelector::save(const juce::String& name)
{
    // A name that is empty after trimming saves nothing.
    if (name.isEmpty())
        return;
    const auto folder = UserPresets::folder();
    // The file is derived from the name, so a clash is found before anything is written.
    const juce::File target(UserPresets::pathFor(folder, name.toStdString()));
    // Captures copies so it can run later from the Replace callback, where ask has already checked
    // that the selector still exists.
    const auto write = [this, name, folder, target]
    {
        const auto preset = processor.currentPreset.capture(name, UserPresets::category);
        const auto error = UserPresets::save(folder, preset);
        if (!error.empty())
        {
            tell("Preset not saved", juce::String(error));
            return;
        }
        // Marked only on success, with the full path, so currentPlace can then find the preset by
        // its file.
        processor.currentPreset.markSaved(name, target.getFullPathName());
        refresh();
    };
    if (target.exists())
        ask("Replace preset",
            "A preset file named \"" + target.getFileName() + "\" exists already. Replace it?",
            "Replace", write);
    else
        write();
}

void PresetSelector::confirmDelete(std::size_t place)
{
    // Copied into the callback, because the listing can be read again and replaced before the
    // answer comes.
    const auto entry = userPresets.presets[place];
    ask("Delete preset", "Delete the preset \"" + juce::String(entry.preset.name) + "\"?", "Delete",
        [this, entry]
        {
            const auto error = UserPresets::remove(entry.path);
            if (!error.empty())
                tell("Preset not deleted", juce::String(error));
            // Read again whether or not removal failed, so the listing follows the folder.
            scanUserFolder();
        });
}

void PresetSelector::ask(const juce::String& title, const juce::String& message,
                         const juce::String& yes, std::function<void()> onYes)
{
    // Dropped rather than queued while another dialog is open; onYes then never runs.
    if (dialog != nullptr)
        return;
    auto* window =
        new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton(yes, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    dialog = window;
    juce::Component::SafePointer<PresetSelector> safe(this);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [safe, onYes = std::move(onYes)](int result)
                                {
                                    // Only the first button (result 1) runs onYes; Cancel, Escape
                                    // or a destroyed selector do nothing.
                                    if (safe != nullptr && result == 1)
                                        onYes();
                                }),
                            true);
}

void PresetSelector::tell(const juce::String& title, const juce::String& message)
{
    // Warnings are not stored in dialog, so they never block a later question.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message,
                                           {}, this);
}
