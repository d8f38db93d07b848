// CRecordDlg: the file a local record command writes, with its start and
// stop times (milliseconds since midnight). The two time fields are kept but
// hidden, so the operator sees only the file name.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

struct CModalSteps;
class CTimeEdit2;
class QLineEdit;

class CRecordDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_FILENAME = 1020,
        IDC_BROWSE = 1021,
        IDC_START_TIME = 1067,
        IDC_END_TIME = 1068,
    };
    static constexpr int kTimeFormat = 11; // HH:MM:SS.hh

    // nCaptureFileType 1 ("MPEG") offers "mpg" in the chooser, any other "avi".
    CRecordDlg(const std::string& file, int32_t nStartMs, int32_t nEndMs, int32_t nCaptureFileType,
               const CModalSteps& modal, QWidget* parent = nullptr);

    std::string FileName() const;
    int32_t StartMs() const { return m_nStartMs; }
    int32_t EndMs() const { return m_nEndMs; }

    void OnBrowse();
    // OK: refused, with a message, for a name that could change a command
    // line; otherwise the times are read back from the fields.
    void accept() override;

private:
    static int32_t FieldMs(const CTimeEdit2* field);
    static void SetField(CTimeEdit2* field, int32_t ms);

    const CModalSteps& m_Modal;
    int32_t m_nStartMs;
    int32_t m_nEndMs;
    int32_t m_nCaptureFileType;
    QLineEdit* m_pFile;
    CTimeEdit2* m_pStart;
    CTimeEdit2* m_pEnd;
};
