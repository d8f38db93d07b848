// CExitDlg: the confirmation asked before the server is closed. It warns that
// leaving stops what is on air and takes a word typed in a hidden field.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

class CExitDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_EXIT_WORD = 1060
    };
    explicit CExitDlg(QWidget* parent = nullptr);
    std::string TypedWord() const;

    // The typed word confirms when it equals the exit word, case aside.
    static bool Confirms(const std::string& typed, const std::string& word);

private:
    QLineEdit* m_pWord;
};
