// CPlayFromDlg: plays part of a clip. The operator picks a file; its length
// is read off the GUI thread; the start and the end are given as offsets from
// the beginning or from the end (hours, minutes, seconds and frames), and the
// segment length follows the typing. The offsets from the end are offered
// only once the clip's length is known; OK is refused, with a message, for a
// name that could change a command line and for a segment that cannot be
// played.
#pragma once

#include "ui/dialogs/play_from_segment.h"

#include <QBasicTimer>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CBackgroundJobs;
struct CModalSteps;
class CTimeEdit2;
class QCheckBox;
class QLabel;
class QLineEdit;

class CPlayFromDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_FILENAME = 1020,
        IDC_BROWSE = 1021,
        IDC_END_FROM_BEGINNING = 1051,
        IDC_END_FROM_END = 1052,
        IDC_END_OFFSET = 1063,
        IDC_END_FROM_END_OFFSET = 1064,
        IDC_START_OFFSET = 1065,
        IDC_START_FROM_END_OFFSET = 1066,
        IDC_START_FROM_BEGINNING = 1070,
        IDC_START_FROM_END = 1071,
        IDC_SEGMENT_LENGTH = 1072,
    };
    static constexpr int kTimeFormat = 13; // HH:MM:SS;FF
    // The clip's length in milliseconds (0 when it cannot be read); runs as
    // one of `jobs`, off the GUI thread.
    using LengthReader = std::function<int32_t(const std::string& path)>;

    CPlayFromDlg(const std::string& file, int32_t nStartMs, const CModalSteps& modal, LengthReader readLength,
                 CBackgroundJobs& jobs, QWidget* parent = nullptr);

    std::string FileName() const;
    int32_t StartMs() const { return m_nStartMs; }
    int32_t EndMs() const { return m_nEndMs; }
    // Either end option is chosen.
    bool HasEnd() const;
    int32_t LengthMs() const { return m_nLengthMs; }
    // The length of the current file is still being read.
    bool LengthPending() const { return m_pRead != nullptr; }

    void OnBrowse();
    // changedField: 0 none, 1 start offset, 2 start from end, 3 end offset,
    // 4 end from end; that field is not rewritten.
    void Recalculate(int changedField);
    void accept() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct LengthRead;
    void FetchLength();
    void OnOption(QCheckBox* box, QCheckBox* partner);
    PlayFromChoice Choice() const;
    // The segment length shown: "0" and why, for an end before the start.
    static QString SegmentText(const PlayFromChoice& c, const PlayFromSegment& s);
    void SetField(CTimeEdit2* field, int64_t ms);

    const CModalSteps& m_Modal;
    LengthReader m_fnReadLength;
    CBackgroundJobs& m_Jobs;
    std::shared_ptr<LengthRead> m_pRead;
    std::string m_strLengthFile; // the file whose length is read or held
    QBasicTimer m_ReadPoll;
    int32_t m_nStartMs = 0;
    int32_t m_nEndMs = 0;
    int32_t m_nLengthMs = 0;
    bool m_bInRecalc = false;
    QLineEdit* m_pFile;
    QCheckBox* m_pStartFromBeginning;
    QCheckBox* m_pStartFromEnd;
    QCheckBox* m_pEndFromBeginning;
    QCheckBox* m_pEndFromEnd;
    CTimeEdit2* m_pStartOffset;
    CTimeEdit2* m_pStartFromEndOffset;
    CTimeEdit2* m_pEndOffset;
    CTimeEdit2* m_pEndFromEndOffset;
    QLabel* m_pSegment;
};
