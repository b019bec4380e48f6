#pragma once

// The checks of the test programs run under Wine: each prints one line, PASS
// or FAIL and what it checked; checkSummary prints how many passed and failed
// and gives the program's exit status, 1 when any failed.

#include <cstdio>
#include <string>

inline int checksPassed = 0;
inline int checksFailed = 0;

inline void check(bool ok, const std::string &what)
{
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
    ++(ok ? checksPassed : checksFailed);
}

inline int checkSummary()
{
    std::printf("%d passed, %d failed\n", checksPassed, checksFailed);
    return checksFailed == 0 ? 0 : 1;
}
