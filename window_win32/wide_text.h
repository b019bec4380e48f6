#pragma once

#include <string>
#include <string_view>

// Windows speaks UTF-16 in its wide ("W") calls; the tool's texts, the layout
// table's captions and the boxes' numbers alike, are UTF-8.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);
