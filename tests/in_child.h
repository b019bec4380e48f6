#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Work done in a child process of the test: as another user, whom the
// kernel checks as it checks any program of that user, or where a fault
// would hang the test instead of failing it.

enum class As {
    ThisUser,
    // The unprivileged user nobody, when the test runs as root: neither the
    // owner of the test's devices nor in their groups. A test run by a user
    // other than root stays that user, who is unprivileged already.
    Nobody,
};

inline bool becomeNobody()
{
    const passwd *nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// Runs `work` in a forked child and gives the text it returned; nothing when
// the child could not become the user or did not finish within the limit, in
// which case it is killed.
inline std::optional<std::string> inChild(As who, const std::function<std::string()> &work,
                                          std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (who == As::Nobody && geteuid() == 0 && !becomeNobody())
            _exit(1);
        const std::string text = work();
        _exit(write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string text;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd readable{ends[0], POLLIN, 0};
    while (child > 0 && !finished) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = read(ends[0], buffer, sizeof buffer);
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else
            finished = true;
    }
    close(ends[0]);
    if (child <= 0)
        return std::nullopt;
    if (!finished)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}
