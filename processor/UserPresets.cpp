#include "processor/UserPresets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const auto* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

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

std::string systemError(int error)
{
    return std::strerror(error);
}

// Closes the descriptor on every way out.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

namespace UserPresets
{
std::string folder()
{
    // The XDG base directory rules: only an absolute path counts.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base =
        config != nullptr && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/Lumasil/Presets";
}

PresetText::Parsed read(const std::string& path)
{
    PresetText::Parsed result;
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type is then checked
    // on what was opened, not on a name that may have changed in between.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0)
    {
        result.error = "cannot be read: " + systemError(errno);
        return result;
    }
    struct stat info
    {
    };
    if (::fstat(file.fd, &info) != 0)
    {
        result.error = "cannot be read: " + systemError(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode))
    {
        result.error = "not a regular file";
        return result;
    }
    if (info.st_size == 0)
    {
        result.error = "empty";
        return result;
    }
    if (static_cast<unsigned long long>(info.st_size) > PresetText::maxBytes)
    {
        result.error = "larger than " + std::to_string(PresetText::maxBytes / 1024) + " KiB";
        return result;
    }
    // One byte more than allowed, to notice a file that grew since it was measured.
    std::string text(PresetText::maxBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size())
    {
        const auto got = ::read(file.fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            result.error = "cannot be read: " + systemError(errno);
            return result;
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);
    if (text.empty())
    {
        result.error = "empty";
        return result;
    }
    return PresetText::parse(text);
}

Listing scan(const std::string& folderPath)
{
    Listing listing;
    std::error_code error;
    fs::directory_iterator entries(folderPath, error);
    if (error)
        return listing;
    for (const auto& entry : entries)
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.front() == '.' || !endsWith(name, extension))
            continue;
        auto parsed = read(entry.path().string());
        if (parsed.preset)
            listing.presets.push_back({entry.path().string(), std::move(*parsed.preset)});
        else
            listing.skipped.push_back({name, parsed.error});
    }
    std::sort(listing.presets.begin(), listing.presets.end(),
              [](const Entry& a, const Entry& b)
              {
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
        const bool unsafe = u < 0x20 || u == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr;
        file += unsafe ? '_' : c;
    }
    // A leading dot would hide the file from the listing.
    while (!file.empty() && (file.front() == '.' || file.front() == ' '))
        file.erase(0, 1);
    if (file.empty())
        file = "Preset";
    return folderPath + "/" + file + extension;
}

std::string save(const std::string& folderPath, const Preset& preset)
{
    if (preset.name.empty() || preset.name.size() > PresetText::maxLabelBytes ||
        preset.name.find_first_of("\r\n") != std::string::npos)
        return "a preset's name must be one line of 1 to " +
               std::to_string(PresetText::maxLabelBytes) + " bytes";
    std::error_code error;
    fs::create_directories(folderPath, error);
    if (error)
        return "cannot create " + folderPath + ": " + error.message();

    const auto target = pathFor(folderPath, preset.name);
    const auto temporary = folderPath + "/.saving-" + std::to_string(::getpid()) + extension;
    const auto text = PresetText::write(preset);
    {
        Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (file.fd < 0)
            return "cannot write " + temporary + ": " + systemError(errno);
        std::size_t written = 0;
        while (written < text.size())
        {
            const auto put = ::write(file.fd, text.data() + written, text.size() - written);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                const auto why = systemError(errno);
                ::unlink(temporary.c_str());
                return "cannot write " + temporary + ": " + why;
            }
            written += static_cast<std::size_t>(put);
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const auto why = systemError(errno);
        ::unlink(temporary.c_str());
        return "cannot write " + target + ": " + why;
    }
    return {};
}

std::string remove(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        return "cannot delete " + path + ": " + systemError(errno);
    return {};
}
} // namespace UserPresets
