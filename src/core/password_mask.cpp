#include "core/password_mask.h"

std::string MaskPasswords(const std::string& text)
{
    // Take the '|' characters in threes: the password lies between the
    // second and the third of each group.
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t first = text.find('|', pos);
        size_t second = first == std::string::npos ? first : text.find('|', first + 1);
        size_t third = second == std::string::npos ? second : text.find('|', second + 1);
        if (third == std::string::npos)
        {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, second + 1 - pos);
        out.append(third > second + 1 ? "****" : "");
        out.push_back('|');
        pos = third + 1;
    }
    return out;
}
