// CAboutDlg: the program's name, version and maker.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_VERSION = 1082
    };
    explicit CAboutDlg(QWidget* parent = nullptr);
};
