#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Windows speaks UTF-16 in its wide ("W") calls; the tool's texts, the layout
// table's captions and the boxes' numbers alike, are UTF-8.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);
// A program's command line as wmain gets it, in UTF-8.
std::vector<std::string> utf8Texts(std::span<wchar_t *const> wide);
