/*
 * Gives the tests what they need of a POSIX system: a fresh folder under /tmp, environment
 * variables through getenv, setenv and unsetenv, files that are no regular files, and a file made
 * unreadable by clearing its permission bits until the returned handle is released.
 */
#include "tests/support/TestPlatform.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
const char* const configHomeVariable = "XDG_CONFIG_HOME";

std::string makeTemporaryFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX of the pattern in place, so the string returned is the
    // name of the folder actually made, such as /tmp/lumasil-config- followed by six characters.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    return pattern;
}

std::optional<std::string> environment(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void setEnvironment(const char* name, const std::string& value)
{
    ::setenv(name, value.c_str(), 1);
}

void unsetEnvironment(const char* name)
{
    ::unsetenv(name);
}

std::vector<SpecialFile> makeSpecialFiles(const std::string& folder, const std::string& extension)
{
    namespace fs = std::filesystem;
    const auto in = [&](const char* name) { return folder + "/" + name + extension; };
    if (::mkfifo(in("fifo").c_str(), 0644) != 0)
        throw std::runtime_error("cannot make a FIFO in " + folder);
    // The target "nowhere" is never made, so this link leads to nothing.
    fs::create_symlink(folder + "/nowhere", in("dangling"));
    fs::create_symlink("/dev/zero", in("device"));
    // The link names itself, so resolving it loops.
    fs::create_symlink(in("loop"), in("loop"));
    // Names are given without the folder; each reason is what a reader is expected to say of that
    // file.
    return {{"dangling" + extension, "cannot be read"},
            {"device" + extension, "not a regular file"},
            {"fifo" + extension, "not a regular file"},
            {"loop" + extension, "cannot be read"}};
}

std::shared_ptr<void> denyReading(const std::string& path)
{
    // The superuser reads a file even with mode 0, so there is nothing to hold; a failed chmod
    // gives null as well.
    if (::geteuid() == 0 || ::chmod(path.c_str(), 0) != 0)
        return nullptr;
    // When the last copy is released, the deleter sets mode 0644, not the file's earlier mode, and
    // frees its copy of the path.
    return std::shared_ptr<void>(new std::string(path),
                                 [](void* held)
                                 {
                                     auto* lockedPath = static_cast<std::string*>(held);
                                     ::chmod(lockedPath->c_str(), 0644);
                                     delete lockedPath;
                                 });
}
} // namespace TestSupport
