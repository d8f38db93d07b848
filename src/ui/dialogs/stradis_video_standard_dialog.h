// CStradisVideoStandardDlg: the board's video output standard, chosen by name
// from the list of all standards ("Auto" first).
#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;

class CStradisVideoStandardDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_STANDARD = 1095
    };
    CStradisVideoStandardDlg(int32_t nStandard, QWidget* parent = nullptr);
    // The chosen code; -1 ("Auto") for the first entry.
    int32_t Standard() const;

private:
    QComboBox* m_pList;
};
