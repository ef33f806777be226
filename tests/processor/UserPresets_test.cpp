#include "processor/FactoryBank.h"
#include "processor/UserPresets.h"
#include "processor/native/PresetFiles.h"
#include "tests/support/TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// A preset folder of its own for each test, removed afterwards.
class UserPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::makeTemporaryFolder("lumasil-presets");
        folder = in(root, "Presets");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(fs::u8path(folder), fs::perms::owner_all, ignored);
        fs::remove_all(fs::u8path(root), ignored);
    }

    static std::string in(const std::string& folder, const std::string& name)
    {
        return folder + PresetFiles::separator + name;
    }

    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories(fs::u8path(folder));
        std::ofstream(fs::u8path(in(folder, name)), std::ios::binary) << text;
    }

    static Preset named(std::size_t program, const std::string& name)
    {
        auto preset = FactoryBank::presets()[program];
        preset.name = name;
        preset.category = UserPresets::category;
        preset.target = {};
        return preset;
    }

    std::string root;
    std::string folder;
};

std::vector<std::string> namesOf(const UserPresets::Listing& listing)
{
    std::vector<std::string> names;
    for (const auto& entry : listing.presets)
        names.push_back(entry.preset.name);
    return names;
}
} // namespace

TEST_F(UserPresetsTest, SaveListLoadDelete)
{
    EXPECT_TRUE(UserPresets::scan(folder).presets.empty()) << "a missing folder holds nothing";
    for (const auto& [program, name] :
         {std::pair<std::size_t, const char*>{12, "warm hall"}, {3, "Attic"}, {20, "Ballad Vocal"}})
        ASSERT_EQ(UserPresets::save(folder, named(program, name)), "") << name;

    auto listing = UserPresets::scan(folder);
    EXPECT_TRUE(listing.skipped.empty());
    ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"Attic", "Ballad Vocal", "warm hall"}))
        << "user presets are listed by name, whatever the case";
    const auto& hall = listing.presets[2];
    EXPECT_EQ(hall.path, in(folder, "warm hall.preset"));
    EXPECT_EQ(hall.preset.values, FactoryBank::presets()[12].values);
    EXPECT_EQ(hall.preset.category, "User");

    // Saving under a name that exists replaces that preset.
    ASSERT_EQ(UserPresets::save(folder, named(25, "Attic")), "");
    listing = UserPresets::scan(folder);
    ASSERT_EQ(listing.presets.size(), 3u);
    EXPECT_EQ(listing.presets[0].preset.values, FactoryBank::presets()[25].values);

    EXPECT_EQ(UserPresets::remove(listing.presets[1].path), "");
    EXPECT_EQ(namesOf(UserPresets::scan(folder)), (std::vector<std::string>{"Attic", "warm hall"}));
    EXPECT_NE(UserPresets::remove(listing.presets[1].path), "")
        << "deleting a file that is gone reported success";

    // Nothing but the presets is left behind: no half-written files.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::u8path(folder)))
        ++files;
    EXPECT_EQ(files, 2);
}

// Names beyond ASCII are file names as they stand, on every platform: saved, listed, read back
// and deleted under the same name.
TEST_F(UserPresetsTest, NamesBeyondAsciiRoundTrip)
{
    const std::string name = "Église – nuit ☾ 夜";
    ASSERT_EQ(UserPresets::save(folder, named(7, name)), "");
    const auto listing = UserPresets::scan(folder);
    ASSERT_EQ(namesOf(listing), std::vector<std::string>{name});
    EXPECT_EQ(listing.presets[0].path, UserPresets::pathFor(folder, name));
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(in(folder, name + ".preset"))))
        << "the file's name is not the preset's name";
    EXPECT_EQ(UserPresets::read(listing.presets[0].path).preset->values,
              FactoryBank::presets()[7].values);
    EXPECT_EQ(UserPresets::remove(listing.presets[0].path), "");
    EXPECT_TRUE(UserPresets::scan(folder).presets.empty());
}

// A preset's name becomes its file's name; what a file name cannot hold is replaced, and a name
// that would hide the file loses its leading dots.
TEST_F(UserPresetsTest, FileNamesFromPresetNames)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Big Room", "Big Room.preset"}, {"AC/DC: \"live\"?", "AC_DC_ _live__.preset"},
        {"..hidden", "hidden.preset"},   {"Café à côté", "Café à côté.preset"},
        {"...", "Preset.preset"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserPresets::pathFor(folder, c.name), in(folder, c.file)) << c.name;

    EXPECT_NE(UserPresets::save(folder, named(1, "")), "") << "a preset without a name was saved";
    EXPECT_NE(UserPresets::save(folder, named(1, "two\nlines")), "");
    EXPECT_NE(UserPresets::save(folder, named(1, std::string(65, 'x'))), "");
    ASSERT_EQ(UserPresets::save(folder, named(1, "AC/DC")), "");
    EXPECT_EQ(namesOf(UserPresets::scan(folder)), std::vector<std::string>{"AC/DC"});
}

// Whatever else is in the folder, the presets in it are listed, each other preset file is skipped
// with its reason, and nothing blocks or is read past its limit.
TEST_F(UserPresetsTest, WhatIsNotAPresetIsSkippedWithTheReason)
{
    ASSERT_EQ(UserPresets::save(folder, named(12, "Good One")), "");
    write("corrupt.preset", "name = Broken\nSize = 50\nr_Feedback = \n");
    write("empty.preset", "");
    write("huge.preset", "name = Huge\n" + std::string(PresetText::maxBytes + 10, '#'));
    write("binary.preset", std::string("\x7f"
                                       "ELF\x02\x01\x01\0\0\0",
                                       10));
    write("foreign.preset", "<?xml version=\"1.0\"?>\n<VST3Preset/>\n");
    fs::create_directories(fs::u8path(in(folder, "folder.preset")));
    // What else the platform can put in a folder: FIFOs, devices, links.
    auto expected = TestSupport::makeSpecialFiles(folder, UserPresets::extension);
    // Left out quietly: files of other kinds and hidden files (a save in progress).
    write("notes.txt", "not a preset");
    write(".saving-1.preset", "half a pre");

    expected.insert(expected.end(), {
                                        {"binary.preset", "not a text file"},
                                        {"corrupt.preset", "line 3: 'r_Feedback' needs a number"},
                                        {"empty.preset", "empty"},
                                        {"folder.preset", "not a regular file"},
                                        {"foreign.preset", "line 1: unknown key"},
                                        {"huge.preset", "larger than 64 KiB"},
                                    });
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.file < b.file; });
    const auto listing = UserPresets::scan(folder);
    EXPECT_EQ(namesOf(listing), std::vector<std::string>{"Good One"});
    ASSERT_EQ(listing.skipped.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(listing.skipped[i].file, expected[i].file);
        EXPECT_NE(listing.skipped[i].reason.find(expected[i].reason), std::string::npos)
            << expected[i].file << ": the reason given was \"" << listing.skipped[i].reason << "\"";
    }
}

// Without the right to read it, a file is skipped like any other that cannot be read. (The
// superuser reads everything, so there the case does not arise.)
TEST_F(UserPresetsTest, UnreadableFileIsSkipped)
{
    ASSERT_EQ(UserPresets::save(folder, named(12, "Locked")), "");
    const auto locked = TestSupport::denyReading(in(folder, "Locked.preset"));
    if (locked == nullptr)
        GTEST_SKIP() << "the superuser can read every file";
    const auto listing = UserPresets::scan(folder);
    EXPECT_TRUE(listing.presets.empty());
    ASSERT_EQ(listing.skipped.size(), 1u);
    EXPECT_NE(listing.skipped[0].reason.find("cannot be read"), std::string::npos);
}
