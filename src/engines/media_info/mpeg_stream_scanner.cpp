/*
 * Counts the displayed frames of an MPEG-1/2 video stream that is fed in blocks. Feed buffers
 * container bytes, and ParseContainer decides once, from the first start code, whether they form a
 * program stream (pack code 0xBA) or bare video. In a program stream, ParseSystemUnit strips packs
 * and packet headers and hands the payload of the first video stream it meets to AppendEs. ParseEs
 * finds start codes in those bytes, and OnStartCode sums each picture's fields. Finish flushes
 * both buffers and halves the total into frames, while m_Pieces maps stream positions back to file
 * offsets for the sink.
 */
#include "engines/media_info/mpeg_stream_scanner.h"

#include <algorithm>
#include <cstring>

#include "engines/board/stradis_video_standard.h"

namespace
{
constexpr size_t kNpos = static_cast<size_t>(-1);

// Index of the first byte of the next 00 00 01 at or after pos.
size_t FindStartCode(const uint8_t* d, size_t n, size_t pos)
{
    // Searching for the 01 byte from pos + 2 lets a code that begins exactly at pos be found, and
    // keeps d[i - 2] from falling before pos.
    size_t i = pos + 2;
    while (i < n)
    {
        const void* q = std::memchr(d + i, 1, n - i);
        if (!q)
            return kNpos;
        i = static_cast<const uint8_t*>(q) - d;
        if (d[i - 1] == 0 && d[i - 2] == 0)
            return i - 2;
        ++i;
    }
    return kNpos;
}

// Next start code of the program-stream layer (pack, system header, packet
// or end code: codes from 0xB9 on), which never occurs inside video data.
size_t FindSystemStartCode(const uint8_t* d, size_t n, size_t pos)
{
    for (size_t at = FindStartCode(d, n, pos); at != kNpos; at = FindStartCode(d, n, at + 1))
        if (at + 3 < n && d[at + 3] >= 0xB9)
            return at;
    return kNpos;
}

// Length of a packet header in front of its payload (MPEG-2 or MPEG-1 form).
size_t PesHeaderLength(const uint8_t* p, size_t n)
{
    // The MPEG-2 form (first bits 10) is three fixed bytes plus the header-data length in p[2].
    // The MPEG-1 form is up to 16 0xFF stuffing bytes and an optional 2-byte buffer field,
    // followed by 5 bytes for a PTS, 10 for PTS and DTS, or the single 0x0F byte. Either result is
    // capped at n.
    if (n >= 3 && (p[0] & 0xC0) == 0x80)
        return std::min(n, static_cast<size_t>(3 + p[2]));
    size_t i = 0;
    while (i < n && i < 16 && p[i] == 0xFF)
        ++i;
    if (i < n && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i < n)
    {
        if ((p[i] & 0xF0) == 0x20)
            i += 5;
        else if ((p[i] & 0xF0) == 0x30)
            i += 10;
        else if (p[i] == 0x0F)
            i += 1;
    }
    return std::min(i, n);
}
// The presentation time stamp in a packet header (MPEG-2 or MPEG-1 form), -1 when it has none.
int64_t PesPts(const uint8_t* p, size_t n)
{
    size_t at = kNpos;
    if (n >= 3 && (p[0] & 0xC0) == 0x80)
    {
        if (p[1] & 0x80)
            at = 3;
    }
    else
    {
        size_t i = 0;
        while (i < n && i < 16 && p[i] == 0xFF)
            ++i;
        if (i < n && (p[i] & 0xC0) == 0x40)
            i += 2;
        if (i < n && ((p[i] & 0xF0) == 0x20 || (p[i] & 0xF0) == 0x30))
            at = i;
    }
    if (at == kNpos || at + 5 > n)
        return -1;
    const uint8_t* t = p + at;
    // The 33-bit stamp is spread over five bytes with marker bits in between: 3 bits come from
    // t[0], 8 from t[1], 7 from t[2], 8 from t[3] and 7 from t[4].
    return (int64_t(t[0] >> 1) & 7) << 30 | int64_t(t[1]) << 22 | int64_t(t[2] >> 1) << 15 | int64_t(t[3]) << 7 |
           int64_t(t[4] >> 1);
}
} // namespace

int64_t MpegScanResult::LengthInMs() const
{
    if (!IsValid())
        return 0;
    // For example, 750 frames at nFrameRateX1000 25000 give 750,000,000 / 25000 = 30000 ms.
    // IsValid keeps the rate from being 0 here.
    return nFrames * 1000 * 1000 / nFrameRateX1000;
}

void CMpegStreamScanner::Feed(const uint8_t* data, size_t size)
{
    m_Buf.insert(m_Buf.end(), data, data + size);
    ParseContainer(false);
}

void CMpegStreamScanner::Finish()
{
    ParseContainer(true);
    ParseEs(true);
    // The last picture is closed here, since no later picture header will add its fields. A total
    // of 5 fields makes 2 frames, and the odd field is dropped.
    ClosePicture();
    m_Result.nFrames = m_nFields / 2;
}

void CMpegStreamScanner::ParseContainer(bool bFinal)
{
    if (m_eMode == Mode::Unknown)
    {
        // The mode is fixed only once the first start code and the byte after it have arrived; if
        // the data ends without one, it is taken as bare video.
        const size_t at = FindStartCode(m_Buf.data(), m_Buf.size(), 0);
        if (at == kNpos || at + 3 >= m_Buf.size())
        {
            if (!bFinal)
                return;
            m_eMode = Mode::Elementary;
        }
        else
            m_eMode = m_Buf[at + 3] == 0xBA ? Mode::Program : Mode::Elementary;
    }
    if (m_eMode == Mode::Elementary)
    {
        AppendEs(m_Buf.data(), m_Buf.size(), m_nBufOffset, -1);
        m_nBufOffset += static_cast<int64_t>(m_Buf.size());
        m_Buf.clear();
        ParseEs(bFinal);
        return;
    }
    size_t pos = 0;
    while (pos < m_Buf.size() && ParseSystemUnit(pos, bFinal))
    {
    }
    if (bFinal)
        pos = m_Buf.size();
    m_Buf.erase(m_Buf.begin(), m_Buf.begin() + static_cast<std::ptrdiff_t>(pos));
    m_nBufOffset += static_cast<int64_t>(pos);
    ParseEs(bFinal);
}

// Consumes one pack, system header, packet or end code at pos; false when
// more bytes are needed first.
bool CMpegStreamScanner::ParseSystemUnit(size_t& pos, bool bFinal)
{
    const uint8_t* p = m_Buf.data() + pos;
    const size_t avail = m_Buf.size() - pos;
    if (m_bInUnboundedPacket)
    {
        // The payload runs up to the next system start code. When none is found, the last 3 bytes
        // are held back, as they may begin a code that the next block completes.
        size_t end = FindSystemStartCode(p, avail, 0);
        if (end != kNpos)
            m_bInUnboundedPacket = false;
        else
            end = bFinal || avail < 3 ? avail : avail - 3; // a start code may begin in the last bytes
        AppendEs(p, end, m_nBufOffset + static_cast<int64_t>(pos), m_nPackOffset);
        pos += end;
        return m_bInUnboundedPacket ? false : true;
    }
    if (avail < 4)
        return false;
    if (!(p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= 0xB9))
    {
        // Damaged or foreign bytes: resynchronise on the next system start code.
        const size_t at = FindSystemStartCode(p, avail, 1);
        if (at == kNpos)
        {
            // With no system code in sight, all but the last 3 bytes are dropped, since those 3
            // may hold the start of one; avail is at least 4 here.
            pos = m_Buf.size() - 3;
            return false;
        }
        pos += at;
        return true;
    }
    const uint8_t code = p[3];
    if (code == 0xB9)
    {
        pos += 4;
        return true;
    }
    if (code == 0xBA)
    {
        if (avail < 5)
            return false;
        size_t len;
        // An MPEG-2 pack (first bits 01) is 14 bytes plus up to 7 stuffing bytes counted in byte
        // 13, and an MPEG-1 pack (0010) is 12 bytes. Any other form skips just the 4-byte start
        // code.
        if ((p[4] & 0xC0) == 0x40)
        {
            if (avail < 14)
                return false;
            len = 14 + (p[13] & 7);
        }
        else if ((p[4] & 0xF0) == 0x20)
            len = 12;
        else
        {
            pos += 4;
            return true;
        }
        if (avail < len)
            return false;
        m_nPackOffset = m_nBufOffset + static_cast<int64_t>(pos);
        m_Result.bProgramStream = true;
        pos += len;
        return true;
    }
    if (avail < 6)
        return false;
    const bool bVideo = (code & 0xF0) == 0xE0;
    if (bVideo && m_nVideoStreamId < 0)
        m_nVideoStreamId = code;
    // The length field follows the code, big-endian: bytes 07 EC give 2028, so the unit is 2034
    // bytes. Packets of streams not followed are skipped whole.
    size_t total = 6 + (static_cast<size_t>(p[4]) << 8 | p[5]);
    if (total == 6 && bVideo)
    {
        // Unbounded video packet: its payload runs to the next system start
        // code, and is passed on as it arrives.
        const size_t hdr = PesHeaderLength(p + 6, avail - 6);
        if (avail < 6 + hdr + 3 && !bFinal)
            return false;
        // Only the followed stream's unbounded packet is passed on. For another stream, only its
        // header is skipped here, and its payload is then skipped by resynchronising.
        m_bInUnboundedPacket = code == m_nVideoStreamId;
        if (m_bInUnboundedPacket && m_Result.nFirstVideoPts < 0)
            m_Result.nFirstVideoPts = PesPts(p + 6, hdr);
        pos += 6 + hdr;
        return true;
    }
    if (avail < total)
    {
        if (!bFinal)
            return false;
        total = avail; // the file ends inside this packet: take what is there
    }
    if (code == m_nVideoStreamId)
    {
        const size_t hdr = PesHeaderLength(p + 6, total - 6);
        if (m_Result.nFirstVideoPts < 0)
            m_Result.nFirstVideoPts = PesPts(p + 6, hdr);
        AppendEs(p + 6 + hdr, total - 6 - hdr, m_nBufOffset + static_cast<int64_t>(pos + 6 + hdr),
                 m_nPackOffset);
    }
    pos += total;
    return true;
}

void CMpegStreamScanner::AppendEs(const uint8_t* data, size_t size, int64_t fileOffset,
                                  int64_t packOffset)
{
    if (size == 0)
        return;
    // Each run records where it starts in the elementary stream and where in the file, so that
    // Locate can trace a later stream position back to the file.
    m_Pieces.push_back({m_nEsOffset + static_cast<int64_t>(m_Es.size()), fileOffset, packOffset});
    m_Es.insert(m_Es.end(), data, data + size);
}

void CMpegStreamScanner::ParseEs(bool bFinal)
{
    const uint8_t* d = m_Es.data();
    const size_t n = m_Es.size();
    size_t pos = 0;
    size_t keep;
    for (;;)
    {
        const size_t at = FindStartCode(d, n, pos);
        if (at == kNpos)
        {
            // With no code found, the last 3 bytes are kept in case a start code is split across
            // blocks, but no bytes before pos, which were already handled.
            keep = std::max(pos, n >= 3 ? n - 3 : size_t(0));
            break;
        }
        if (at + 4 > n)
        {
            keep = at;
            break;
        }
        const uint8_t code = d[at + 3];
        // These are the bytes OnStartCode needs behind the code: 2 for a picture header, 4 for a
        // sequence header, 6 for an extension. At the end, fewer may be passed, and OnStartCode
        // checks the count.
        const size_t need = code == 0x00 ? 2 : code == 0xB3 ? 4 : code == 0xB5 ? 6 : 0;
        if (at + 4 + need > n && !bFinal)
        {
            keep = at;
            break;
        }
        OnStartCode(code, d + at + 4, std::min(need, n - at - 4), m_nEsOffset + static_cast<int64_t>(at));
        pos = at + 4;
    }
    if (bFinal)
        keep = n;
    m_Es.erase(m_Es.begin(), m_Es.begin() + static_cast<std::ptrdiff_t>(keep));
    m_nEsOffset += static_cast<int64_t>(keep);
    // A piece is dropped only once the next one starts at or before the new m_Es[0], so the front
    // piece always covers the oldest unparsed byte for Locate.
    while (m_Pieces.size() >= 2 && m_Pieces[1].nEsStart <= m_nEsOffset)
        m_Pieces.pop_front();
}

void CMpegStreamScanner::OnStartCode(uint8_t code, const uint8_t* a, size_t n, int64_t esPos)
{
    if (code == 0xB3 && n >= 4)
    {
        if (m_Result.nSequenceHeaders++ == 0)
        {
            m_Result.nWidth = a[0] << 4 | a[1] >> 4;
            m_Result.nHeight = (a[1] & 0x0F) << 8 | a[2];
            m_Result.nFrameRateCode = a[3] & 0x0F;
            m_Result.nFrameRateX1000 = MpegPictureRateX1000(m_Result.nFrameRateCode);
        }
        m_bSequenceSincePicture = true;
    }
    else if (code == 0xB5 && n >= 1)
    {
        const int id = a[0] >> 4;
        if (id == 1 && n >= 6)
        {
            // Sequence extension: progressive flag and the rate's n/d extension.
            m_bProgressiveSequence = (a[1] >> 3) & 1;
            const int extN = (a[5] >> 5) & 3, extD = a[5] & 0x1F;
            // The extension rescales the rate only while a single sequence header has been seen: a
            // base of 25000 with extN 1 and extD 0 gives 25000 x 2 / 1 = 50000.
            if (m_Result.nSequenceHeaders == 1 && (extN != m_nRateExtN || extD != m_nRateExtD))
            {
                m_nRateExtN = extN;
                m_nRateExtD = extD;
                m_Result.nFrameRateX1000 = static_cast<int32_t>(
                    int64_t(MpegPictureRateX1000(m_Result.nFrameRateCode)) * (extN + 1) / (extD + 1));
            }
        }
        else if (id == 8 && n >= 4 && m_bPictureOpen)
        {
            // Picture coding extension: how many fields this picture shows.
            const int structure = a[2] & 3;
            // In a progressive sequence, repeat_first_field shows 3 frames (6 fields) with
            // top_field_first and 2 frames (4 fields) without it. An interlaced frame picture
            // shows 2 or 3 fields, and a field picture shows 1, so two field pictures pair into a
            // frame.
            const bool tff = (a[3] >> 7) & 1, rff = (a[3] >> 1) & 1;
            if (m_bProgressiveSequence)
                m_nPictureFields = rff ? (tff ? 6 : 4) : 2;
            else if (structure == 3)
                m_nPictureFields = rff ? 3 : 2;
            else
                m_nPictureFields = 1;
        }
    }
    else if (code == 0x00 && n >= 2)
    {
        // The previous picture's fields are added before this one opens. Its count of 2 stays when
        // no coding extension follows, as in MPEG-1.
        ClosePicture();
        m_bPictureOpen = true;
        m_nPictureFields = 2;
        ++m_Result.nPictures;
        if (m_Sink)
        {
            MpegPictureEntry e;
            Locate(esPos, e.nStartCodeOffset, e.nPackOffset);
            e.nDisplayFrame = m_nFields / 2;
            e.nTemporalReference = a[0] << 2 | a[1] >> 6;
            e.nCodingType = (a[1] >> 3) & 7;
            e.bAfterSequenceHeader = m_bSequenceSincePicture;
            m_Sink(e);
        }
        m_bSequenceSincePicture = false;
    }
}

void CMpegStreamScanner::ClosePicture()
{
    if (!m_bPictureOpen)
        return;
    m_nFields += m_nPictureFields;
    m_bPictureOpen = false;
}

void CMpegStreamScanner::Locate(int64_t esPos, int64_t& fileOffset, int64_t& packOffset) const
{
    fileOffset = packOffset = 0;
    // Pieces are searched newest first for the last one starting at or before esPos: a piece at
    // stream position 1000 and file offset 5020 puts esPos 1010 at 5030. With no such piece, both
    // results stay 0.
    for (auto it = m_Pieces.rbegin(); it != m_Pieces.rend(); ++it)
        if (it->nEsStart <= esPos)
        {
            fileOffset = it->nFileOffset + (esPos - it->nEsStart);
            packOffset = it->nPackOffset < 0 ? fileOffset : it->nPackOffset;
            return;
        }
}
