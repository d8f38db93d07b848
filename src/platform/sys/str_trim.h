// Removes the blanks (space, tab, CR, LF, VT, FF) around a text.
#pragma once

#include <string>

std::string TrimBlanks(const std::string& text);
// Only the blanks in front.
std::string TrimLeadingBlanks(const std::string& text);
