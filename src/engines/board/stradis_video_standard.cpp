/*
 * Maps the board's video standard codes to names, list positions and frame rates through one table
 * built on first use. The 13 fixed rows plus 21 AddHd calls of three rows each give 13 + 63 = 76
 * rows, which is kVideoStandardCount. Every lookup walks the table in order, so a code's list
 * position is its row number.
 */
#include "engines/board/stradis_video_standard.h"

#include "platform/sys/str_format.h"

#include <strings.h>
#include <vector>

namespace
{
// One row of the table: nRateX1000 is frames per second times 1000, and it is 0 for Auto.
struct Standard
{
    int32_t nCode;
    std::string strName;
    int32_t nRateX1000;
};

struct Rate
{
    const char* pszText;
    int32_t nRateX1000;
};

const char* const kVariants[] = {"RGB", "RGBHV", "YPbPr"};

// Appends three rows for one raster and rate, in kVariants order, with codes family<<8 |
// 0x07..0x09. Family 0x05 gives 0x0507 "720P_60_00_RGB", 0x0508 "..._RGBHV" and 0x0509
// "..._YPbPr".
void AddHd(std::vector<Standard>& out, const char* raster, const Rate& rate, int32_t family)
{
    for (int v = 0; v < 3; ++v)
        out.push_back({(family << 8) | (0x07 + v), StrFormat("%s_%s_%s", raster, rate.pszText, kVariants[v]),
                       rate.nRateX1000});
}

// The table in list order (position 0 is "Auto").
const std::vector<Standard>& Table()
{
    // The lambda runs once, on the first call, and C++11 makes that static initialisation
    // thread-safe. The rows never move afterwards, so pointers that FindCode returns stay valid.
    static const std::vector<Standard> table = [] {
        std::vector<Standard> t;
        t.push_back({-1, "Auto", 0});
        t.push_back({0x0101, "NTSC", 29970});
        t.push_back({0x0102, "NTSC_J", 29970});
        t.push_back({0x0203, "PAL", 25000});
        t.push_back({0x0204, "PAL_N", 25000});
        t.push_back({0x0205, "PAL_CN", 25000});
        t.push_back({0x0106, "PAL_M", 29970});
        t.push_back({0x0107, "480I_RGB", 29970});
        t.push_back({0x0108, "480I_RGBHV", 29970});
        t.push_back({0x0109, "480I_YPbPr", 29970});
        t.push_back({0x0207, "576I_RGB", 25000});
        t.push_back({0x0208, "576I_RGBHV", 25000});
        t.push_back({0x0209, "576I_YPbPr", 25000});
        const Rate r60{"60_00", 60000}, r5994{"59_94", 59940}, r50{"50_00", 50000}, r30{"30_00", 30000},
            r2997{"29_97", 29970}, r25{"25_00", 25000}, r24{"24_00", 24000}, r23976{"23_976", 23976};
        // 720P: listed with 23_976 before 25_00, unlike the family numbering.
        AddHd(t, "720P", r60, 0x05);
        AddHd(t, "720P", r5994, 0x06);
        AddHd(t, "720P", r50, 0x07);
        AddHd(t, "720P", r30, 0x08);
        AddHd(t, "720P", r2997, 0x09);
        AddHd(t, "720P", r23976, 0x0C);
        AddHd(t, "720P", r25, 0x0A);
        AddHd(t, "720P", r24, 0x0B);
        AddHd(t, "1080I", r30, 0x0D);
        AddHd(t, "1080I", r2997, 0x0E);
        AddHd(t, "1080I", r25, 0x0F);
        AddHd(t, "1080I", r24, 0x15);
        AddHd(t, "1080I", r23976, 0x16);
        AddHd(t, "1080P", r60, 0x20);
        AddHd(t, "1080P", r5994, 0x21);
        AddHd(t, "1080P", r50, 0x22);
        AddHd(t, "1080P", r30, 0x10);
        AddHd(t, "1080P", r2997, 0x11);
        AddHd(t, "1080P", r25, 0x12);
        AddHd(t, "1080P", r24, 0x13);
        AddHd(t, "1080P", r23976, 0x14);
        return t;
    }();
    return table;
}

const Standard* FindCode(int32_t code)
{
    // -1 is never looked up, so Auto and unknown codes both give null and the callers use their
    // fallback.
    if (code == -1)
        return nullptr;
    for (const Standard& s : Table())
        if (s.nCode == code)
            return &s;
    return nullptr;
}
} // namespace

std::string VideoStandardToName(int32_t code)
{
    const Standard* s = FindCode(code);
    return s ? s->strName : "Auto";
}

int32_t VideoStandardFromName(const std::string& name)
{
    for (const Standard& s : Table())
        if (strcasecmp(s.strName.c_str(), name.c_str()) == 0)
            return s.nCode;
    return -1;
}

int32_t VideoStandardToListIndex(int32_t code)
{
    const auto& t = Table();
    // The search starts at 1, so -1 and any unknown code both give position 0, which is Auto.
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i].nCode == code)
            return static_cast<int32_t>(i);
    return 0;
}

int32_t VideoStandardFromListIndex(int32_t index)
{
    const auto& t = Table();
    // Positions outside 1..75, including 0, give -1.
    return (index >= 1 && index < static_cast<int32_t>(t.size())) ? t[static_cast<size_t>(index)].nCode : -1;
}

int32_t VideoStandardFrameRateX1000(int32_t code, int32_t fallback)
{
    const Standard* s = FindCode(code);
    return s ? s->nRateX1000 : fallback;
}

int32_t MpegPictureRateX1000(int32_t pictureRateCode)
{
    static const int32_t kRates[] = {23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};
    // Codes 1 to 8 index kRates from 0, so code 4 gives kRates[3] = 29970. Code 0 and codes 9 and
    // above give 29970 too.
    return (pictureRateCode >= 1 && pictureRateCode <= 8) ? kRates[pictureRateCode - 1] : 29970;
}
