// Binding of the decoder-board library: its 41 entry points, resolved by name
// on first use from the program's own folder (or $CARDOVELLINE_LIB_DIR),
// never from the working folder. A missing library or entry point makes the
// wrapper return its failure value (0 handles, -1 results, empty texts), so
// the engine reports a failure and the server keeps running.
#pragma once

#include "engines/board/stradis_decoder_api.h"
#include "platform/sys/shared_library.h"

#include <mutex>
#include <string>

class CStradisLibrary
{
public:
    // The process-wide binding; loads the library on the first call.
    static CStradisLibrary& Instance();

    // True when the library was found (entry points may still be missing).
    bool IsLoaded();
    // Why the library could not be loaded ("" when it was).
    std::string LoadError();

    int32_t GetLastError();
    std::string GetErrorText(int32_t nCode);
    int32_t GetNumberOfDecoders();
    StradisHandle DecoderCreate(int32_t nBoard);
    int32_t DecoderDelete(StradisHandle hBoard);
    int32_t GetBoardType(StradisHandle hBoard);
    int32_t SetDefaultVideoOutputStandard(StradisHandle hBoard, int32_t nStandard);
    int32_t SetDefaultMonitorType(StradisHandle hBoard, int32_t nType);
    int32_t SetDefaultClosedCaption(StradisHandle hBoard, int32_t a, int32_t b, int32_t c);
    int32_t SetDefaultGenLock(StradisHandle hBoard, int32_t nOn, int32_t nOffset);
    StradisHandle SettingsCreate(int32_t nStandard);
    int32_t SettingsDelete(StradisHandle hSettings);
    int32_t SetEndInBlack(StradisHandle hSettings, int32_t bOn);
    int32_t SetSearchForAllStreams(StradisHandle hSettings, int32_t bOn);
    int32_t GetPictureRate(StradisHandle hSettings);
    int32_t IndexInit(StradisHandle hSettings, int32_t nMode, StradisIndexProgressFn fn, void* pContext,
                      const std::string& strFolder, const std::string& strName);
    int32_t IndexGetFrameCount(StradisHandle hSettings);
    int32_t IndexGetEntryPointByFrame64(StradisHandle hSettings, int32_t nFrame, int32_t nMode, int64_t* pBytePos,
                                        int32_t* pEntryFrame);
    int32_t FileOpen(StradisHandle hBoard, const std::string& strPath, StradisHandle hSettings);
    int32_t FileInit(StradisHandle hBoard, StradisHandle hSettings);
    int32_t FileQueue(StradisHandle hBoard, StradisHandle hSettings, int32_t nFlags);
    int32_t FileCommand(StradisHandle hBoard, int32_t nCommand, int32_t nParameter);
    int32_t FileCancelNext(StradisHandle hBoard);
    int32_t FileWaitForDone(StradisHandle hBoard, int32_t nTimeoutMs);
    int64_t FileSetPosition64(StradisHandle hBoard, int64_t n64BytePos, int32_t bPaused);
    int32_t FileClose(StradisHandle hBoard, StradisHandle hSettings);
    int32_t FileSwitchCallBack(StradisHandle hBoard, StradisSwitchFn fn, uint32_t nContext);
    int32_t DecoderGetInfo(StradisHandle hBoard, StradisDecoderInfo* pInfo);
    int32_t DecoderGetFrame(StradisHandle hBoard);
    int32_t AudioLevelSetVolBal(StradisHandle hBoard, double dVolume, double dBalance);
    double AudioIncrementalGain(StradisHandle hBoard);
    double AudioFullScaleOutputLevelAtMinimum(StradisHandle hBoard);
    double AudioFullScaleOutputLevelAtMaximum(StradisHandle hBoard);
    double AudioBalancedGainDifference(StradisHandle hBoard);
    int32_t AudioMinimumLevelSetting(StradisHandle hBoard);
    int32_t AudioMaximumLevelSetting(StradisHandle hBoard);
    int32_t SetVideoLevelsEnable(StradisHandle hSettings, int32_t bOn);
    int32_t SetVideoLevels(StradisHandle hSettings, double dGain, double dBrightness, double dGamma,
                           double dSaturation, double dHue, int32_t nFlags);
    int32_t GenLockSet(StradisHandle hBoard, int32_t bOn);
    int32_t GenLockSetOffsetNS(StradisHandle hBoard, int32_t nNs);
    int32_t DencSetChromaPhaseDeg(StradisHandle hBoard, double dDegrees);

private:
    CStradisLibrary() = default;
    void EnsureLoaded();
    // The entry point's address, or nullptr when the library or the name is missing.
    void* Entry(const char* name);
    template <typename R, typename... Args>
    R Call(const char* name, R failure, Args... args)
    {
        using Fn = R (*)(Args...);
        auto fn = reinterpret_cast<Fn>(Entry(name));
        return fn ? fn(args...) : failure;
    }

    std::mutex m_Mutex;
    bool m_bTried = false;
    sys::CSharedLibrary m_Library;
};
