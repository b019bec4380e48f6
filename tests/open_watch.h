#pragma once

#include <string>
#include <sys/inotify.h>
#include <unistd.h>

// Tells whether anything opened a file since the watch began or last looked.
class OpenWatch {
public:
    explicit OpenWatch(const std::string &path) { inotify_add_watch(events, path.c_str(), IN_OPEN); }
    ~OpenWatch() { close(events); }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool sawOpen()
    {
        char buffer[4096];
        return read(events, buffer, sizeof buffer) > 0;
    }

private:
    int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
};
