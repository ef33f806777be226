#include "processor/native/PresetFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace PresetFiles
{
const char separator = '/';

std::string configHome()
{
    // The XDG base directory rules: only an absolute path counts.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return config != nullptr && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
}

Contents readRegular(const std::string& path, std::size_t maxBytes)
{
    Contents result;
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
    std::string text(maxBytes + 1, '\0');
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
    result.text = std::move(text);
    return result;
}

std::string replace(const std::string& folder, const std::string& target, const std::string& text)
{
    const auto temporary = folder + "/.saving-" + std::to_string(::getpid()) + ".preset";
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
    // rename() replaces the target in one step: a reader sees the old file or the new one.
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
} // namespace PresetFiles
