/*
 * Keeps the user's presets as one file each in a folder under the platform's settings folder, with
 * all file access going through PresetFiles. scan lists the folder and runs each matching,
 * non-hidden file through read, which turns an empty or oversized file into an error before it
 * reaches the parser; parsed presets are sorted by case-folded name, rejected files by file name.
 * save checks the name, creates the folder and hands the written text to PresetFiles::replace at
 * the path pathFor builds from the name. pathFor, scan and the platform temporary file share one
 * rule: a name that starts with a dot is never listed.
 */
#include "processor/UserPresets.h"

#include "processor/native/PresetFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerCase(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

namespace UserPresets
{
std::string folder()
{
    const auto sep = PresetFiles::separator;
    return PresetFiles::configHome() + sep + "Lumasil" + sep + "Presets";
}

PresetText::Parsed read(const std::string& path)
{
    auto contents = PresetFiles::readRegular(path, PresetText::maxBytes);
    // readRegular reads one byte more than maxBytes, so a text longer than maxBytes means the file
    // itself is larger. The KiB figure rounds down: a limit of 1500 bytes would be reported as 1
    // KiB.
    if (contents.error.empty() && contents.text.empty())
        contents.error = "empty";
    else if (contents.error.empty() && contents.text.size() > PresetText::maxBytes)
        contents.error = "larger than " + std::to_string(PresetText::maxBytes / 1024) + " KiB";
    if (!contents.error.empty())
    {
        PresetText::Parsed result;
        result.error = std::move(contents.error);
        return result;
    }
    return PresetText::parse(contents.text);
}

Listing scan(const std::string& folderPath)
{
    Listing listing;
    std::error_code error;
    // UTF-8 both ways, whatever the platform's own encoding of names.
    fs::directory_iterator entries(fs::u8path(folderPath), error);
    // A missing or unreadable folder yields an empty listing, not an error, so a first run with no
    // saved presets shows none.
    if (error)
        return listing;
    for (const auto& entry : entries)
    {
        const auto name = entry.path().filename().u8string();
        // Dot files include the ".saving-" temporaries that PresetFiles::replace writes, so a save
        // in progress never shows up as a preset. The extension test is case-sensitive.
        if (name.empty() || name.front() == '.' || !endsWith(name, extension))
            continue;
        const auto path = entry.path().u8string();
        auto parsed = read(path);
        if (parsed.preset)
            listing.presets.push_back({path, std::move(*parsed.preset)});
        else
            listing.skipped.push_back({name, parsed.error});
    }
    std::sort(listing.presets.begin(), listing.presets.end(),
              [](const Entry& a, const Entry& b)
              {
                  // std::tolower works byte by byte, so only ASCII letters fold. Equal names fall
                  // back to the path, which keeps two presets of the same name in a fixed order
                  // from scan to scan.
                  const auto la = lowerCase(a.preset.name), lb = lowerCase(b.preset.name);
                  return la != lb ? la < lb : a.path < b.path;
              });
    std::sort(listing.skipped.begin(), listing.skipped.end(),
              [](const Skipped& a, const Skipped& b) { return a.file < b.file; });
    return listing;
}

std::string pathFor(const std::string& folderPath, const std::string& name)
{
    std::string file;
    for (const char c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL and the characters Windows forbids become '_'; bytes from 0x80 up
        // pass unchanged, so a UTF-8 name keeps its letters. For example, "A/B: mix" becomes "A_B_
        // mix".
        const bool unsafe = u < 0x20 || u == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr;
        file += unsafe ? '_' : c;
    }
    // A leading dot would hide the file from the listing.
    while (!file.empty() && (file.front() == '.' || file.front() == ' '))
        file.erase(0, 1);
    // Leading spaces are dropped as well, so a name made only of dots and spaces, such as "..", is
    // saved as "Preset".
    if (file.empty())
        file = "Preset";
    return folderPath + PresetFiles::separator + file + extension;
}

std::string save(const std::string& folderPath, const Preset& preset)
{
    // The name is checked before anything touches the disk. maxLabelBytes counts bytes, so a name
    // in a multi-byte script reaches it with fewer characters.
    if (preset.name.empty() || preset.name.size() > PresetText::maxLabelBytes ||
        preset.name.find_first_of("\r\n") != std::string::npos)
        return "a preset's name must be one line of 1 to " +
               std::to_string(PresetText::maxLabelBytes) + " bytes";
    std::error_code error;
    fs::create_directories(fs::u8path(folderPath), error);
    if (error)
        return "cannot create " + folderPath + ": " + error.message();
    // Names that map to the same file name, such as "a/b" and "a:b", replace each other's file.
    return PresetFiles::replace(folderPath, pathFor(folderPath, preset.name),
                                PresetText::write(preset));
}

std::string remove(const std::string& path)
{
    return PresetFiles::remove(path);
}
} // namespace UserPresets
