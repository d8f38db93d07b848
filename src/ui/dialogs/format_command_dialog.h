// CFormatCommandDlg: composes one command line from a short form (command,
// file, expiry and not-before times, keep-last-frame) for the main window's
// command-entry rows. It sends nothing; after OK the caller takes Line().
#pragma once

#include <QDialog>
#include <string>

class CCardovellineApp;
struct CModalSteps;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CFormatCommandDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_COMMAND = 1019,
        IDC_FILENAME = 1020,
        IDC_BROWSE = 1021,
        IDC_EXPIRES = 1023,
        IDC_NOT_BEFORE = 1024,
        IDC_KEEP_LAST_FRAME = 1051,
    };
    // The choices the dialog reopens with, kept for the whole run.
    struct Choice
    {
        int nCommand = 2; // "Queue Play"
        bool bKeepLastFrame = false;
    };

    CFormatCommandDlg(CCardovellineApp& app, Choice& choice, const CModalSteps& modal, QWidget* parent = nullptr);

    // The composed line (empty until OK, or with no command chosen).
    const std::string& Line() const { return m_strLine; }

    void OnBrowse();
    void accept() override;

private:
    CCardovellineApp& m_App;
    Choice& m_Choice;
    const CModalSteps& m_Modal;
    std::string m_strLine;
    QComboBox* m_pCommand;
    QLineEdit* m_pFilename;
    QLineEdit* m_pExpires;
    QLineEdit* m_pNotBefore;
    QCheckBox* m_pKeepLastFrame;
};
