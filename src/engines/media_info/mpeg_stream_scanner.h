// Exact picture count and frame rate of an MPEG-1/2 video stream, read from
// its sequence headers and picture start codes, in an MPEG program stream or
// a bare video elementary stream. Pure parsing: the caller feeds consecutive
// bytes of the file in blocks of any size, then calls Finish().
//
// Every picture found can be reported to a sink with its place in the file,
// so the same scan can build a seek index for an engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// One coded picture of the video stream.
struct MpegPictureEntry
{
    int64_t nStartCodeOffset = 0; // file offset of the picture start code's first byte
    int64_t nPackOffset = 0;      // file offset of the pack holding it (the start code's own offset in an elementary stream)
    int64_t nDisplayFrame = 0;    // frames displayed before this picture, in coded order
    int nTemporalReference = 0;
    int nCodingType = 0;          // 1 I, 2 P, 3 B, 4 D
    bool bAfterSequenceHeader = false; // a sequence header stands between the previous picture and this one
};

struct MpegScanResult
{
    bool bProgramStream = false;  // pack headers were found
    int nSequenceHeaders = 0;
    int64_t nPictures = 0;        // picture headers
    int64_t nFrames = 0;          // displayed frames: field pictures pair up, repeated fields count
    int nWidth = 0;
    int nHeight = 0;
    int nFrameRateCode = 0;       // picture-rate code of the first sequence header (MpegPictureRateX1000)
    int32_t nFrameRateX1000 = 0;  // frames per second x 1000; 0 without a sequence header
    int64_t nFirstVideoPts = -1;  // first time stamp of the video stream (90 kHz), -1 when none

    bool IsValid() const { return nSequenceHeaders > 0 && nFrames > 0 && nFrameRateX1000 > 0; }
    // frames x 1,000,000 / FrameRateX1000; 0 when the scan found no stream.
    int64_t LengthInMs() const;
};

class CMpegStreamScanner
{
public:
    using PictureSink = std::function<void(const MpegPictureEntry&)>;

    void SetPictureSink(PictureSink sink) { m_Sink = std::move(sink); }
    void Feed(const uint8_t* data, size_t size);
    void Finish();
    const MpegScanResult& Result() const { return m_Result; }

private:
    enum class Mode
    {
        Unknown,
        Program,
        Elementary
    };
    struct Piece // where a run of elementary-stream bytes came from
    {
        int64_t nEsStart;
        int64_t nFileOffset;
        int64_t nPackOffset;
    };

    void ParseContainer(bool bFinal);
    bool ParseSystemUnit(size_t& pos, bool bFinal);
    void AppendEs(const uint8_t* data, size_t size, int64_t fileOffset, int64_t packOffset);
    void ParseEs(bool bFinal);
    void OnStartCode(uint8_t code, const uint8_t* after, size_t afterSize, int64_t esPos);
    void ClosePicture();
    void Locate(int64_t esPos, int64_t& fileOffset, int64_t& packOffset) const;

    Mode m_eMode = Mode::Unknown;
    std::vector<uint8_t> m_Buf;   // container bytes not parsed yet
    int64_t m_nBufOffset = 0;     // file offset of m_Buf[0]
    int64_t m_nPackOffset = 0;
    int m_nVideoStreamId = -1;
    bool m_bInUnboundedPacket = false; // inside a video packet of unstated length

    std::vector<uint8_t> m_Es;    // elementary-stream bytes not parsed yet
    int64_t m_nEsOffset = 0;      // stream position of m_Es[0]
    std::deque<Piece> m_Pieces;

    bool m_bProgressiveSequence = false;
    bool m_bPictureOpen = false;
    int m_nPictureFields = 0;     // display duration of the open picture, in fields
    int64_t m_nFields = 0;
    bool m_bSequenceSincePicture = false;
    int m_nRateExtN = 0, m_nRateExtD = 0;

    PictureSink m_Sink;
    MpegScanResult m_Result;
};
