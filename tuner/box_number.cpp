#include "tuner/box_number.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace {

std::string withoutBlanks(std::string_view text)
{
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n')
            kept += c;
    }
    return kept;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return std::numeric_limits<int>::max();
}

// Digits in the given radix, as far as they go. A double holds every value a
// frequency can take exactly; longer entries only grow toward infinity.
double radixNumber(std::string_view digits, int radix)
{
    double value = 0;
    for (char c : digits) {
        const int digit = digitValue(c);
        if (digit >= radix)
            break;
        value = value * radix + digit;
    }
    return value;
}

// A cursor over the text, for the decimal grammar.
class Scanner {
public:
    explicit Scanner(std::string_view s) : text(s) {}

    bool take(char c)
    {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool takeSign() { return take('+') || take('-'); }
    std::size_t takeDigits()
    {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at - start;
    }
    std::size_t position() const { return at; }
    void rewind(std::size_t to) { at = to; }

private:
    std::string_view text;
    std::size_t at = 0;
};

// The length of the longest prefix that forms a decimal number, 0 if none.
std::size_t decimalLength(std::string_view text)
{
    Scanner scan(text);
    scan.takeSign();
    std::size_t digits = scan.takeDigits();
    if (scan.take('.'))
        digits += scan.takeDigits();
    if (digits == 0)
        return 0;
    const std::size_t mantissaEnd = scan.position();
    if (scan.take('E') || scan.take('e')) {
        scan.takeSign();
        if (scan.takeDigits() == 0)
            scan.rewind(mantissaEnd);
    }
    return scan.position();
}

// The exponent of a decimal number, saturated at the range of an int: beyond a
// few hundred only its sign matters, and the caller adds the place of the
// leading digit to it, which must not overflow.
long long exponentOf(std::string_view number)
{
    const std::size_t e = number.find_first_of("Ee");
    if (e == std::string_view::npos)
        return 0;
    std::string_view digits = number.substr(e + 1);
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+')
        digits.remove_prefix(1);
    constexpr long long bound = std::numeric_limits<int>::max();
    long long exponent = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc() ||
        exponent > bound)
        exponent = bound;
    return negative ? -exponent : exponent;
}

// Whether an unsigned decimal number that a double cannot hold is too large,
// rather than too small: its leading significant digit stands left of the point.
bool overflows(std::string_view number)
{
    const std::string_view mantissa = number.substr(0, number.find_first_of("Ee"));
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t lead = mantissa.find_first_of("123456789");
    const long long leadPlace = lead < point ? static_cast<long long>(point - lead) - 1
                                             : -static_cast<long long>(lead - point);
    return leadPlace + exponentOf(number) > 0;
}

double decimalNumber(std::string_view text)
{
    std::string_view number = text.substr(0, decimalLength(text));
    if (number.empty())
        return 0;
    const bool negative = number.front() == '-';
    if (number.front() == '+' || negative)
        number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        value = overflows(number) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

}

double readBoxNumber(std::string_view text)
{
    const std::string kept = withoutBlanks(text);
    const std::string_view rest = kept;
    if (rest.size() >= 2 && rest[0] == '&') {
        const char prefix = rest[1];
        if (prefix == 'H' || prefix == 'h')
            return radixNumber(rest.substr(2), 16);
        if (prefix == 'O' || prefix == 'o')
            return radixNumber(rest.substr(2), 8);
        return 0;
    }
    return decimalNumber(rest);
}
