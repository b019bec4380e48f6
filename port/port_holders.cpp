#include "port/port_holders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::optional<pid_t> parsePid(std::string_view text)
{
    pid_t pid = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, pid);
    if (error != std::errc{} || stop != end || pid <= 0)
        return std::nullopt;
    return pid;
}

// How /proc/locks names a locked file: the major and minor number of the
// filesystem that holds the device node, in hex, and the node's inode.
std::string lockedFileName(const struct stat &node)
{
    char name[64];
    std::snprintf(name, sizeof name, "%02x:%02x:%lu", major(node.st_dev), minor(node.st_dev),
                  static_cast<unsigned long>(node.st_ino));
    return name;
}

// Lines such as "1: FLOCK  ADVISORY  WRITE 7666 00:1a:3 0 EOF"; a process
// waiting for the lock has "->" before FLOCK and holds nothing yet. flock locks
// the node that was opened, so the lock the tool takes shows here.
std::vector<pid_t> flockHolders(const fs::path &locks, const struct stat &node)
{
    const std::string file = lockedFileName(node);
    std::ifstream list(locks);
    std::vector<pid_t> pids;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string number, type, kind, access, pid, lockedFile;
        if (fields >> number >> type >> kind >> access >> pid >> lockedFile && type == "FLOCK"
            && lockedFile == file) {
            if (const auto holder = parsePid(pid))
                pids.push_back(*holder);
        }
    }
    return pids;
}

// The start of a lock file. Any user may put anything under the lock
// directory's names, so the file is opened without following a link and
// without waiting for a FIFO's writer, only a regular file is read, and only
// as much as a PID takes.
std::string lockFileText(const fs::path &file)
{
    const int opened = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        return {};
    std::array<char, 64> text{};
    struct stat status {};
    ssize_t count = 0;
    if (fstat(opened, &status) == 0 && S_ISREG(status.st_mode))
        count = read(opened, text.data(), text.size());
    close(opened);
    return {text.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0))};
}

// A UUCP lock file, LCK..ttyUSB0, holds its owner's PID in decimal. A file
// whose owner no longer runs claims nothing.
std::optional<pid_t> lockFileOwner(const ProcessFiles &where, const std::string &devicePath)
{
    std::error_code error;
    const fs::path device = fs::canonical(devicePath, error);
    std::istringstream file(lockFileText(where.lockDir / ("LCK.." + device.filename().string())));
    std::string text;
    file >> text;
    const auto pid = parsePid(text);
    if (!pid || !fs::exists(where.proc / std::to_string(*pid), error))
        return std::nullopt;
    return pid;
}

// What a descriptor must lead to, to be on the port. A UART or an adapter is
// one device through every node of its number. A pty's number is only its
// index within one devpts instance, and every container mounts an instance of
// its own with a /dev/pts/0 of its own, so a pty is the device of its number
// in the file system that holds it.
struct DeviceIdentity {
    dev_t number = 0;
    std::optional<dev_t> devpts;

    bool isReachedBy(const struct stat &file) const
    {
        return S_ISCHR(file.st_mode) && file.st_rdev == number && (!devpts || file.st_dev == *devpts);
    }
};

DeviceIdentity identityOf(const std::string &devicePath, const struct stat &node)
{
    struct statfs fileSystem {};
    const bool pty = statfs(devicePath.c_str(), &fileSystem) == 0 && fileSystem.f_type == DEVPTS_SUPER_MAGIC;
    return {node.st_rdev, pty ? std::optional(node.st_dev) : std::nullopt};
}

// A descriptor's link in /proc leads to the very file it has open, in
// whatever mount namespace its process runs.
bool hasOpen(const fs::path &descriptors, const DeviceIdentity &device)
{
    std::error_code error;
    for (fs::directory_iterator entry(descriptors, error), end; !error && entry != end; entry.increment(error)) {
        struct stat file {};
        if (stat(entry->path().c_str(), &file) == 0 && device.isReachedBy(file))
            return true;
    }
    return false;
}

// Every process with a descriptor on the device, through whatever node.
std::vector<pid_t> openers(const fs::path &proc, const DeviceIdentity &device)
{
    std::vector<pid_t> pids;
    std::error_code error;
    for (fs::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
        const auto pid = parsePid(entry->path().filename().string());
        if (pid && hasOpen(entry->path() / "fd", device))
            pids.push_back(*pid);
    }
    return pids;
}

std::string commandOf(const fs::path &proc, pid_t pid)
{
    std::ifstream comm(proc / std::to_string(pid) / "comm");
    std::string command;
    std::getline(comm, command);
    return command;
}

}

std::vector<PortHolder> findPortHolders(const std::string &devicePath, const ProcessFiles &where)
{
    struct stat node {};
    if (stat(devicePath.c_str(), &node) != 0)
        return {};
    std::vector<PortHolder> holders;
    const auto add = [&](pid_t pid, Hold hold) {
        if (std::ranges::none_of(holders, [pid](const PortHolder &known) { return known.pid == pid; }))
            holders.push_back({pid, commandOf(where.proc, pid), hold});
    };
    for (const pid_t pid : flockHolders(where.proc / "locks", node))
        add(pid, Hold::ExclusiveLock);
    if (const auto pid = lockFileOwner(where, devicePath))
        add(*pid, Hold::LockFile);
    for (const pid_t pid : openers(where.proc, identityOf(devicePath, node)))
        add(pid, Hold::OpenWithoutLock);
    return holders;
}

bool isClaimed(const std::string &devicePath, const ProcessFiles &where)
{
    struct stat node {};
    return stat(devicePath.c_str(), &node) == 0
        && (!flockHolders(where.proc / "locks", node).empty() || lockFileOwner(where, devicePath));
}

// The machine's first PID namespace has an inode number of its own, fixed by
// the kernel (PROC_PID_INIT_INO).
bool seesEveryProcess(const ProcessFiles &where)
{
    std::error_code error;
    return fs::read_symlink(where.proc / "self" / "ns" / "pid", error) == "pid:[4026531836]";
}
