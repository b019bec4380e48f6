#include "port/port_access.h"

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

bool grants(mode_t mode, mode_t readAndWrite)
{
    return (mode & readAndWrite) == readAndWrite;
}

// The kernel looks at one class of the mode only: the owner's bits for the
// owner, else the group's for a member, else the others'.
bool modePermits(const struct stat &device, const Identity &who, bool member)
{
    if (who.user == device.st_uid)
        return grants(device.st_mode, S_IRUSR | S_IWUSR);
    if (member)
        return grants(device.st_mode, S_IRGRP | S_IWGRP);
    return grants(device.st_mode, S_IROTH | S_IWOTH);
}

bool contains(const std::vector<gid_t> &groups, gid_t group)
{
    return std::ranges::find(groups, group) != groups.end();
}

std::vector<gid_t> loginGroups()
{
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    groups.resize(static_cast<std::size_t>(std::max(getgroups(count, groups.data()), 0)));
    groups.push_back(getegid());
    return groups;
}

// A call with too little room says how much is needed.
std::vector<gid_t> databaseGroups(const passwd &user)
{
    std::vector<gid_t> groups(1);
    int count = 1;
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

}

Identity currentIdentity()
{
    Identity who;
    who.user = geteuid();
    who.thisProcess = true;
    who.loginGroups = loginGroups();
    if (const passwd *user = getpwuid(who.user)) {
        who.userName = user->pw_name;
        who.databaseGroups = databaseGroups(*user);
    }
    return who;
}

DeviceAccess deviceAccess(const struct stat &device, const Identity &who)
{
    DeviceAccess access;
    access.group = device.st_gid;
    access.groupMayOpen = grants(device.st_mode, S_IRGRP | S_IWGRP);
    access.inGroupDatabase = contains(who.databaseGroups, device.st_gid);
    access.loginHasGroup = contains(who.loginGroups, device.st_gid);
    access.owner = who.user == device.st_uid;
    // Root passes over the mode (CAP_DAC_OVERRIDE).
    access.modePermits = who.user == 0 || modePermits(device, who, access.loginHasGroup);
    access.permitted = access.modePermits;
    return access;
}

// The effective identity, as an open checks it (AT_EACCESS).
DeviceAccess deviceAccess(const std::string &path, const Identity &who)
{
    struct stat device {};
    stat(path.c_str(), &device);
    DeviceAccess access = deviceAccess(device, who);
    if (who.thisProcess)
        access.permitted = faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
    return access;
}

std::string groupName(gid_t group)
{
    const struct group *entry = getgrgid(group);
    return entry ? entry->gr_name : std::to_string(group);
}
