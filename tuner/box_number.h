#pragma once

#include <string_view>

// Reads the number at the start of a frequency box's text, the way the tune
// buttons read it:
// - blanks, tabs and line feeds are ignored wherever they stand ("8 800");
// - an optional sign, digits with at most one decimal point (always a period,
//   whatever the user's regional settings), and an optional exponent: E or e,
//   an optional sign, digits ("1E3");
// - or &H / &O (either case) and hexadecimal or octal digits, read as an
//   unsigned whole number ("&H3E8");
// - reading stops at the first character that cannot continue the number
//   ("88,5" is 88, "8800 MHz" is 8800), and a text that does not begin with a
//   number gives 0.
// An exponent beyond the range of a double gives an infinity of the number's
// sign, or 0 for a vanishing one; the tune commands refuse what is not finite.
double readBoxNumber(std::string_view text);
