/*
 * Builds the exit confirmation from four wrapped warning labels, a password-echo field and
 * OK/Cancel. TypedWord returns whatever is in the field, and the static Confirms compares it with
 * the exit word without regard to case.
 */
#include "ui/dialogs/exit_dialog.h"

#include "ui/dialogs/dialog_controls.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <strings.h>

CExitDlg::CExitDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Exit");
    auto* layout = new QVBoxLayout(this);
    for (const char* text :
         {"Exiting program will stop any video that is playing and prevent any other videos from playing or being "
          "copied while the system is down.",
          "Be sure to take appropriate action on your master control deck and pause it if necessary if you aren't "
          "running a redundant play out position.",
          "Are you sure you want to exit?", "Enter password to exit:"})
    {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_pWord = NamedControl(new QLineEdit(this), IDC_EXIT_WORD);
    m_pWord->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_pWord);
    layout->addWidget(AddOkCancel(this));
    // The width is fixed at 420 so the long labels wrap, and the height is taken from the layout's
    // size hint at that width.
    resize(420, sizeHint().height());
}

std::string CExitDlg::TypedWord() const { return m_pWord->text().toStdString(); }

bool CExitDlg::Confirms(const std::string& typed, const std::string& word)
{
    // An empty exit word never confirms, whatever is typed. Otherwise strcasecmp ignores letter
    // case, so "exit" typed against "EXIT" confirms, while "exit " with a trailing space does not.
    return !word.empty() && strcasecmp(typed.c_str(), word.c_str()) == 0;
}
