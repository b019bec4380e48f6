#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

// A pty pair that stands in for a serial port. The driver opens the slave
// side; closing the master side makes every later call on the slave fail
// with EIO, as on a pulled USB adapter.
class Pty {
public:
    Pty()
    {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = ptsname(master);
        struct stat status {};
        if (!slave.empty() && stat(slave.c_str(), &status) == 0)
            device = status.st_rdev;
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool ready() const { return device != 0; }
    // The slave's settings: a pty master reads its slave's termios.
    termios settings() const
    {
        termios current{};
        tcgetattr(master, &current);
        return current;
    }
    void closeMaster()
    {
        if (master >= 0)
            close(std::exchange(master, -1));
    }

    std::string slave;
    dev_t device = 0;

private:
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
};
