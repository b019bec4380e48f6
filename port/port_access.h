#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Whether a user may open a device for the bus (read and write), and when not,
// what would change that. For this process the kernel itself is asked, which
// weighs the device's ACL (udev's uaccess, setfacl) and any security policy
// besides its mode; for any other identity it is reasoned from the device's
// owner, group and mode as the kernel reasons, so that the advice can be shown
// for any user: root itself is never refused.

// Who asks, as the kernel and the group database see it.
struct Identity {
    uid_t user = 0; // the effective user, whom the kernel checks
    std::string userName;
    // The groups this login carries (its effective group and getgroups()):
    // fixed when the session started.
    std::vector<gid_t> loginGroups;
    // The user's groups in the group database now (getgrouplist): what the
    // next login will carry.
    std::vector<gid_t> databaseGroups;
    // This process itself, whose access the kernel answers for.
    bool thisProcess = false;
};

// This process's identity.
Identity currentIdentity();

struct DeviceAccess {
    bool permitted = false;
    bool modePermits = false; // the owner, group and mode alone would let the user in
    bool owner = false; // the user owns the device, so only the owner's bits count
    gid_t group = 0; // the device's group
    bool groupMayOpen = false; // the device's mode lets its group read and write it
    bool inGroupDatabase = false; // the group database lists the user in that group
    bool loginHasGroup = false; // this login carries it; without it, joining needs a new login
};

DeviceAccess deviceAccess(const struct stat &device, const Identity &who);
// The same for the device at a path, with the kernel's verdict for this
// process.
DeviceAccess deviceAccess(const std::string &path, const Identity &who);

// A group's name in the group database, or its number when it has none.
std::string groupName(gid_t group);
