#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Who else has a port, read from /proc and the lock directory without opening
// the device: the program that holds the exclusive lock the tool would take,
// a program that claimed it with a lock file, and programs that merely have
// it open. A pty counts as open only through its own devpts instance, not as
// another container's pty of the same number. Processes whose files this user
// may not see (another user's, unless root) stay unseen, and so does every
// process outside this one's PID namespace (a container's): /proc lists none
// of them and /proc/locks none of their locks, and the lock directory may be
// the container's own.

// Where to look: the machine's own places, or a test's fake ones.
struct ProcessFiles {
    std::filesystem::path proc = "/proc";
    std::filesystem::path lockDir = "/run/lock";
};

enum class Hold {
    ExclusiveLock, // holds the flock the tool takes: the tool cannot open the port
    LockFile, // named in LCK..NAME and still running: a serial program's claim
    OpenWithoutLock, // has it open, nothing more: the tool opens it, and both move its lines
};

struct PortHolder {
    pid_t pid = 0;
    std::string command; // /proc/PID/comm; empty where it cannot be read
    Hold hold = Hold::OpenWithoutLock;

    bool operator==(const PortHolder &) const = default;
};

// Each process once, with the strongest of its holds, the strongest first.
std::vector<PortHolder> findPortHolders(const std::string &devicePath, const ProcessFiles &where);

// Whether a process holds the port with the exclusive lock the tool takes or
// claims it with a lock file: the holds that forbid opening the port at all,
// since opening a serial tty already raises DTR and RTS on it. Cheap enough
// for every open: only the lock list and the lock file are read.
bool isClaimed(const std::string &devicePath, const ProcessFiles &where);

// Whether /proc shows every process of the machine, so that every holder of a
// port can be found: only in the machine's first PID namespace. Elsewhere only
// opening the port tells whether something outside holds it.
bool seesEveryProcess(const ProcessFiles &where);
