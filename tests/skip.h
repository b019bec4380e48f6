#pragma once

#include <QTest>

// Whether the run is a CI job's, which runs as root with every tool the tests
// use installed: nothing may be skipped there.
inline bool underCi()
{
    return qgetenv("CI") == "true";
}

// Whether every tool the tests use is installed: under CI, and wherever
// scripts/test (and the package build it starts) sets TANDREL_NO_SKIP.
inline bool toolsInstalled()
{
    return underCi() || !qEnvironmentVariableIsEmpty("TANDREL_NO_SKIP");
}

// Skips the test for the reason given, or fails it with that reason where the
// test must run, so that a run which leaves something unchecked cannot pass
// for a whole one. CTest counts the skip as one (SKIP_REGULAR_EXPRESSION).
#define TANDREL_SKIP(mustRun, reason)                                                                                  \
    do {                                                                                                               \
        if (mustRun)                                                                                                   \
            QFAIL("cannot run here: " reason);                                                                         \
        QSKIP(reason);                                                                                                 \
    } while (false)
