#include "check/report.h"

namespace {

std::string_view tag(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return "[ ok ]";
    case Verdict::Warning:
        return "[warn]";
    case Verdict::Failure:
        return "[FAIL]";
    }
    return "[????]";
}

constexpr std::string_view indent = "       ";

}

void Report::add(Verdict verdict, std::string_view check, std::string_view finding,
                 const std::vector<std::string> &lookAt)
{
    anyFailure = anyFailure || verdict == Verdict::Failure;
    out << tag(verdict) << ' ' << check << ": " << finding << '\n';
    for (const std::string &place : lookAt)
        out << indent << "look at: " << place << '\n';
    out.flush();
}

void Report::detail(std::string_view text)
{
    out << indent << text << '\n';
    out.flush();
}
