/*
 * Wraps each entry point of the decoder-board library in a method that resolves the symbol by name
 * through Call and forwards its arguments, or returns a fixed failure value when the library or
 * symbol is absent. Loading happens on the first Entry or LoadError, not in Instance, and is tried
 * only once under m_Mutex. Every wrapper resolves its symbol anew on each call. Call deduces the C
 * function type from the wrapper's argument types, so a parameter's type here decides the
 * signature the library is called with.
 */
#include "engines/board/stradis_library.h"

CStradisLibrary& CStradisLibrary::Instance()
{
    // A function-local static, so construction is thread-safe and happens on the first Instance
    // call; the constructor itself loads nothing.
    static CStradisLibrary s_Library;
    return s_Library;
}

void CStradisLibrary::EnsureLoaded()
{
    // The mutex covers only the one-time load; symbol lookups after it run unlocked.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bTried)
        return;
    // Set before Load, so a failed load is never retried: a library that appears later is found
    // only by a new process.
    m_bTried = true;
    m_Library.Load(kStradisLibraryFile, "CARDOVELLINE_LIB_DIR");
}

// Probes two entry points rather than keeping a load flag, so it reports true when either resolves
// and false when the library loaded but lacks both.
bool CStradisLibrary::IsLoaded() { return Entry("Stradis_GetLastError") || Entry("StradisDecoder_Create"); }

std::string CStradisLibrary::LoadError()
{
    EnsureLoaded();
    return m_Library.Error();
}

void* CStradisLibrary::Entry(const char* name)
{
    // Each call takes the mutex via EnsureLoaded and looks the symbol up again; nothing is cached.
    EnsureLoaded();
    return m_Library.Symbol(name);
}

// A missing entry reads as 0, which callers such as the index job treat as no code and leave the
// text empty.
int32_t CStradisLibrary::GetLastError() { return Call<int32_t>("Stradis_GetLastError", 0); }

std::string CStradisLibrary::GetErrorText(int32_t nCode)
{
    const char* text = Call<const char*>("Stradis_GetErrorText", nullptr, nCode);
    // The returned C string is copied into a std::string at once; a null text becomes empty.
    return text ? text : "";
}

int32_t CStradisLibrary::GetNumberOfDecoders() { return Call<int32_t>("Stradis_GetNumberOfDecoders", 0); }

StradisHandle CStradisLibrary::DecoderCreate(int32_t nBoard)
{
    // R is given explicitly, so the 0u failure becomes a zero handle, the sign of a failed create.
    return Call<StradisHandle>("StradisDecoder_Create", 0u, nBoard);
}

int32_t CStradisLibrary::DecoderDelete(StradisHandle hBoard) { return Call<int32_t>("StradisDecoder_Delete", -1, hBoard); }

int32_t CStradisLibrary::GetBoardType(StradisHandle hBoard)
{
    return Call<int32_t>("StradisDecoder_Config_GetBoardType", -1, hBoard);
}

int32_t CStradisLibrary::SetDefaultVideoOutputStandard(StradisHandle hBoard, int32_t nStandard)
{
    return Call<int32_t>("StradisDecoder_SetDefault_VideoOutputStandard", -1, hBoard, nStandard);
}

int32_t CStradisLibrary::SetDefaultMonitorType(StradisHandle hBoard, int32_t nType)
{
    return Call<int32_t>("StradisDecoder_SetDefault_MonitorType", -1, hBoard, nType);
}

int32_t CStradisLibrary::SetDefaultClosedCaption(StradisHandle hBoard, int32_t a, int32_t b, int32_t c)
{
    return Call<int32_t>("StradisDecoder_SetDefault_ClosedCaption", -1, hBoard, a, b, c);
}

int32_t CStradisLibrary::SetDefaultGenLock(StradisHandle hBoard, int32_t nOn, int32_t nOffset)
{
    return Call<int32_t>("StradisDecoder_SetDefault_GenLock", -1, hBoard, nOn, nOffset);
}

StradisHandle CStradisLibrary::SettingsCreate(int32_t nStandard)
{
    return Call<StradisHandle>("StradisDecoderSettings_Create", 0u, nStandard);
}

int32_t CStradisLibrary::SettingsDelete(StradisHandle hSettings)
{
    return Call<int32_t>("StradisDecoderSettings_Delete", -1, hSettings);
}

int32_t CStradisLibrary::SetEndInBlack(StradisHandle hSettings, int32_t bOn)
{
    return Call<int32_t>("StradisDecoderSettings_Set_m_bEndInBlack", -1, hSettings, bOn);
}

int32_t CStradisLibrary::SetSearchForAllStreams(StradisHandle hSettings, int32_t bOn)
{
    return Call<int32_t>("StradisDecoderSettings_Set_m_bSearchForAllStreams", -1, hSettings, bOn);
}

// Value getters here fail with 0, not -1, so a zero rate cannot be told from a missing entry
// point.
int32_t CStradisLibrary::GetPictureRate(StradisHandle hSettings)
{
    return Call<int32_t>("StradisDecoderSettings_Get_m_PictureRate", 0, hSettings);
}

int32_t CStradisLibrary::IndexInit(StradisHandle hSettings, int32_t nMode, StradisIndexProgressFn fn, void* pContext,
                                   const std::string& strFolder, const std::string& strName)
{
    // The c_str pointers stay valid only for the duration of this call, since the strings are the
    // caller's.
    return Call<int32_t>("StradisDecoderSettings_Index_Init", -1, hSettings, nMode, fn, pContext, strFolder.c_str(),
                         strName.c_str());
}

int32_t CStradisLibrary::IndexGetFrameCount(StradisHandle hSettings)
{
    return Call<int32_t>("StradisDecoderSettings_Index_GetFrameCount", 0, hSettings);
}

int32_t CStradisLibrary::IndexGetEntryPointByFrame64(StradisHandle hSettings, int32_t nFrame, int32_t nMode,
                                                     int64_t* pBytePos, int32_t* pEntryFrame)
{
    // pBytePos and pEntryFrame are left untouched when the entry point is missing, so callers
    // should check the -1 result before reading them.
    return Call<int32_t>("StradisDecoderSettings_Index_GetEntryPointByFrame64", -1, hSettings, nFrame, nMode, pBytePos,
                         pEntryFrame);
}

int32_t CStradisLibrary::FileOpen(StradisHandle hBoard, const std::string& strPath, StradisHandle hSettings)
{
    return Call<int32_t>("StradisDecoder_File_Open", -1, hBoard, strPath.c_str(), hSettings);
}

int32_t CStradisLibrary::FileInit(StradisHandle hBoard, StradisHandle hSettings)
{
    return Call<int32_t>("StradisDecoder_File_Init", -1, hBoard, hSettings);
}

int32_t CStradisLibrary::FileQueue(StradisHandle hBoard, StradisHandle hSettings, int32_t nFlags)
{
    return Call<int32_t>("StradisDecoder_File_Queue", -1, hBoard, hSettings, nFlags);
}

int32_t CStradisLibrary::FileCommand(StradisHandle hBoard, int32_t nCommand, int32_t nParameter)
{
    return Call<int32_t>("StradisDecoder_File_Command", -1, hBoard, nCommand, nParameter);
}

int32_t CStradisLibrary::FileCancelNext(StradisHandle hBoard)
{
    return Call<int32_t>("StradisDecoder_File_CancelNext", -1, hBoard);
}

int32_t CStradisLibrary::FileWaitForDone(StradisHandle hBoard, int32_t nTimeoutMs)
{
    return Call<int32_t>("StradisDecoder_File_WaitForDone", -1, hBoard, nTimeoutMs);
}

int64_t CStradisLibrary::FileSetPosition64(StradisHandle hBoard, int64_t n64BytePos, int32_t bPaused)
{
    return Call<int64_t>("StradisDecoder_File_SetPosition64", int64_t(-1), hBoard, n64BytePos, bPaused);
}

int32_t CStradisLibrary::FileClose(StradisHandle hBoard, StradisHandle hSettings)
{
    return Call<int32_t>("StradisDecoder_File_Close", -1, hBoard, hSettings);
}

int32_t CStradisLibrary::FileSwitchCallBack(StradisHandle hBoard, StradisSwitchFn fn, uint32_t nContext)
{
    // The context travels as a 32-bit value, not a pointer, so whatever the callback needs must be
    // found from that number.
    return Call<int32_t>("StradisDecoder_File_SwitchCallBack", -1, hBoard, fn, nContext);
}

// pInfo must not be null: it is overwritten with a fixed default before the call, so a missing
// entry point leaves those defaults rather than the caller's old contents.
int32_t CStradisLibrary::DecoderGetInfo(StradisHandle hBoard, StradisDecoderInfo* pInfo)
{
    *pInfo = StradisDecoderInfo{0, -1, -1, 0, {0, 0, 0, 0}};
    return Call<int32_t>("StradisDecoder_Decoder_GetInfo", -1, hBoard, pInfo);
}

int32_t CStradisLibrary::DecoderGetFrame(StradisHandle hBoard)
{
    return Call<int32_t>("StradisDecoder_Decoder_GetFrame", 0, hBoard);
}

int32_t CStradisLibrary::AudioLevelSetVolBal(StradisHandle hBoard, double dVolume, double dBalance)
{
    return Call<int32_t>("StradisDecoder_AudioLevel_SetVolBal", -1, hBoard, dVolume, dBalance);
}

double CStradisLibrary::AudioIncrementalGain(StradisHandle hBoard)
{
    // The audio configuration getters fall back to 0.0 or 0, which a caller dividing by a range or
    // step must guard against.
    return Call<double>("StradisDecoder_Config_GetAudioIncrementalGain", 0.0, hBoard);
}

double CStradisLibrary::AudioFullScaleOutputLevelAtMinimum(StradisHandle hBoard)
{
    return Call<double>("StradisDecoder_Config_GetAudioFullScaleOutputLevelAtMinimum", 0.0, hBoard);
}

double CStradisLibrary::AudioFullScaleOutputLevelAtMaximum(StradisHandle hBoard)
{
    return Call<double>("StradisDecoder_Config_GetAudioFullScaleOutputLevelAtMaximum", 0.0, hBoard);
}

double CStradisLibrary::AudioBalancedGainDifference(StradisHandle hBoard)
{
    return Call<double>("StradisDecoder_Config_GetAudioBalancedGainDifference", 0.0, hBoard);
}

int32_t CStradisLibrary::AudioMinimumLevelSetting(StradisHandle hBoard)
{
    return Call<int32_t>("StradisDecoder_Config_GetAudioMinimumLevelSetting", 0, hBoard);
}

int32_t CStradisLibrary::AudioMaximumLevelSetting(StradisHandle hBoard)
{
    return Call<int32_t>("StradisDecoder_Config_GetAudioMaximumLevelSetting", 0, hBoard);
}

int32_t CStradisLibrary::SetVideoLevelsEnable(StradisHandle hSettings, int32_t bOn)
{
    return Call<int32_t>("StradisDecoderSettings_SetVideoLevelsEnable", -1, hSettings, bOn);
}

int32_t CStradisLibrary::SetVideoLevels(StradisHandle hSettings, double dGain, double dBrightness, double dGamma,
                                        double dSaturation, double dHue, int32_t nFlags)
{
    // The levels go in the order gain, brightness, gamma, saturation, hue, which differs from the
    // field order of StradisVideoLevels; map them by name.
    return Call<int32_t>("StradisDecoderSettings_SetVideoLevels", -1, hSettings, dGain, dBrightness, dGamma,
                         dSaturation, dHue, nFlags);
}

int32_t CStradisLibrary::GenLockSet(StradisHandle hBoard, int32_t bOn)
{
    return Call<int32_t>("StradisDecoder_GenLock_Set", -1, hBoard, bOn);
}

int32_t CStradisLibrary::GenLockSetOffsetNS(StradisHandle hBoard, int32_t nNs)
{
    return Call<int32_t>("StradisDecoder_GenLock_SetOffsetNS", -1, hBoard, nNs);
}

int32_t CStradisLibrary::DencSetChromaPhaseDeg(StradisHandle hBoard, double dDegrees)
{
    return Call<int32_t>("StradisDecoder_Denc_SetChromaPhaseDeg", -1, hBoard, dDegrees);
}
