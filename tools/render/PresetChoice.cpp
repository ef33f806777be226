/*
 * Resolves a preset named on the command line. Text that looks like a path is read as a preset
 * file, relative to the working directory. Anything else is looked up by name among the factory
 * bank and then the user folder's presets: first exactly, then ignoring case, which counts only
 * when a single preset matches. When neither finds one, the error names the preset closest by edit
 * distance.
 */
#include "tools/render/PresetChoice.h"

#include "processor/FactoryBank.h"
#include "tools/render/RenderOptions.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>

namespace
{
std::string lowerCase(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edits (insertions, deletions, substitutions) from one text to the other, ignoring case.
std::size_t distance(const std::string& a, const std::string& b)
{
    const auto x = lowerCase(a), y = lowerCase(b);
    // Keeps one row of the edit table: row[j] is the distance from the first i characters of x to
    // the first j of y. diagonal holds the previous row's row[j - 1]. For example, "hall" against
    // "Hal" ends at 1.
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i)
    {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j)
        {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
            diagonal = above;
        }
    }
    return row[y.size()];
}

// A path, or a file name with the presets' extension, rather than a preset's name.
bool isPresetPath(const std::string& text)
{
    const std::string extension = UserPresets::extension;
    const auto lower = lowerCase(text);
    const bool hasExtension =
        lower.size() >= extension.size() &&
        lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0;
    // A slash anywhere, or the extension in any case at the end, makes the text a path.
    return text.find('/') != std::string::npos || hasExtension;
}
} // namespace

namespace PresetChoice
{
std::vector<ChosenPreset> all(std::vector<UserPresets::Skipped>& skipped)
{
    std::vector<ChosenPreset> presets;
    const auto& bank = FactoryBank::presets();
    for (std::size_t i = 0; i < bank.size(); ++i)
        presets.push_back({bank[i], static_cast<int>(i), {}});
    auto listing = UserPresets::scan(UserPresets::folder());
    for (auto& entry : listing.presets)
        presets.push_back({std::move(entry.preset), -1, entry.path});
    skipped.insert(skipped.end(), listing.skipped.begin(), listing.skipped.end());
    return presets;
}

ChosenPreset find(const std::string& nameOrPath)
{
    if (isPresetPath(nameOrPath))
    {
        const auto path = juce::File::getCurrentWorkingDirectory()
                              .getChildFile(nameOrPath)
                              .getFullPathName()
                              .toStdString();
        auto parsed = UserPresets::read(path);
        if (!parsed.preset)
            throw RenderError("'" + nameOrPath + "' is not a preset: " + parsed.error);
        return {std::move(*parsed.preset), -1, path};
    }

    std::vector<UserPresets::Skipped> skipped;
    auto presets = all(skipped);
    // Factory presets come first, so an exact name shared with a user preset picks the factory
    // one.
    for (auto& chosen : presets)
        if (chosen.preset.name == nameOrPath)
            return chosen;
    const ChosenPreset* caseless = nullptr;
    int matches = 0;
    for (const auto& chosen : presets)
        if (lowerCase(chosen.preset.name) == lowerCase(nameOrPath))
        {
            caseless = &chosen;
            ++matches;
        }
    // Two or more caseless matches are ambiguous and fall through to the error.
    if (matches == 1)
        return *caseless;

    const auto nearest = std::min_element(
        presets.begin(), presets.end(),
        [&](const ChosenPreset& a, const ChosenPreset& b)
        { return distance(a.preset.name, nameOrPath) < distance(b.preset.name, nameOrPath); });
    throw RenderError("unknown preset '" + nameOrPath + "'; the nearest is '" +
                      nearest->preset.name + "' (--list-presets lists them all)");
}
} // namespace PresetChoice
