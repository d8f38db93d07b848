// Telephone-number texts of the phone field: the bare digits of a typed
// number and the field's layout DDD-DDD-DDDDxDDDD of a string of digits.
#pragma once

#include <string>

// Texts shorter than 7 characters come back unchanged; otherwise a leading
// "1-" is dropped and the first 14 digits are kept, everything else dropped.
std::string GetPhoneDigits(const std::string& text);
// Seven digits get the area code in front; then "-" goes before the 4th and
// 7th digit and "x" before the 11th, never at the end.
std::string FormatPhoneNumber(const std::string& digits, const std::string& areaCode);
