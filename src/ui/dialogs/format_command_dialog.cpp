/*
 * Opens a form that starts from the run-long Choice, the last filename kept in the settings file,
 * and expiry and not-before defaults derived from the current time. OK copies the command and the
 * keep-last-frame box back into Choice, checks and stores the filename for commands that take a
 * file, and then composes the line with a newly taken local sequence number. Browse changes only
 * the filename field.
 */
#include "ui/dialogs/format_command_dialog.h"

#include "core/cardovelline_app.h"
#include "core/local_command_lines.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/clock.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/modal_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lc = local_commands;

CFormatCommandDlg::CFormatCommandDlg(CCardovellineApp& app, Choice& choice, const CModalSteps& modal,
                                     QWidget* parent)
    : QDialog(parent), m_App(app), m_Choice(choice), m_Modal(modal)
{
    setWindowTitle("Format Command");
    auto* form = new QFormLayout(this);
    m_pCommand = NamedControl(new QComboBox(this), IDC_COMMAND);
    for (int i = 0; i < lc::FC_COUNT; ++i)
        m_pCommand->addItem(lc::FormatCommandName(i));
    // The saved index picks the command, and Choice starts at 2, so the first opening shows that
    // entry.
    m_pCommand->setCurrentIndex(m_Choice.nCommand);
    form->addRow("Co&mmand:", m_pCommand);

    auto* fileRow = new QHBoxLayout;
    m_pFilename = NamedControl(new QLineEdit(this), IDC_FILENAME);
    // The filename stored on a previous OK comes back here; "*.mpg" is used while none is stored.
    m_pFilename->setText(QString::fromStdString(m_App.m_Ini.GetString("Format Command", "Filename", "*.mpg", true)));
    fileRow->addWidget(m_pFilename, 1);
    auto* browse = NamedControl(new QPushButton("&Browse", this), IDC_BROWSE);
    // Browse is not auto-default, so Enter in the filename field reaches the default OK button and
    // does not open the chooser.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CFormatCommandDlg::OnBrowse);
    fileRow->addWidget(browse);
    // The field is a row of its own: the label names the edit in it.
    auto* fileLabel = new QLabel("&Filename:", this);
    fileLabel->setBuddy(m_pFilename);
    form->addRow(fileLabel, fileRow);

    // A single clock reading feeds both default times, so expiry and not-before come from the same
    // instant.
    const std::time_t now = sys::Clock().Now();
    m_pExpires = NamedControl(new QLineEdit(QString::fromStdString(lc::ExpiresText(now)), this), IDC_EXPIRES);
    m_pExpires->setPlaceholderText("Format: HH:MM:SS");
    form->addRow("Command &Expires:", m_pExpires);
    m_pNotBefore = NamedControl(new QLineEdit(QString::fromStdString(lc::NotBeforeText(now)), this), IDC_NOT_BEFORE);
    m_pNotBefore->setPlaceholderText("Format: HH:MM:SS");
    form->addRow("&Not Before:", m_pNotBefore);
    m_pKeepLastFrame =
        NamedControl(new QCheckBox("Keep Last Frame After Play Completes", this), IDC_KEEP_LAST_FRAME);
    m_pKeepLastFrame->setChecked(m_Choice.bKeepLastFrame);
    form->addRow(m_pKeepLastFrame);
    form->addRow(AddOkCancel(this));
    resize(480, sizeHint().height());
}

void CFormatCommandDlg::OnBrowse()
{
    auto chosen = m_Modal.ChooseOpenFile(this, {"mpg", m_pFilename->text().toStdString(), true});
    if (!chosen)
        return;
    // Cancelling the chooser leaves the field as it was. A chosen path goes through
    // WithMpgWhenMissing with the file-existence test before it fills the field.
    m_pFilename->setText(QString::fromStdString(lc::WithMpgWhenMissing(*chosen, fsys::FileExists)));
}

void CFormatCommandDlg::accept()
{
    // Choice is written before any check, so a refused OK still keeps the new command and checkbox
    // as the defaults for the next opening.
    m_Choice.nCommand = m_pCommand->currentIndex();
    m_Choice.bKeepLastFrame = m_pKeepLastFrame->isChecked();
    // Cleared first so that Line() stays empty when the index lies outside the command list, for
    // example -1 from a combo box with no selection.
    m_strLine.clear();
    if (m_Choice.nCommand >= 0 && m_Choice.nCommand < lc::FC_COUNT)
    {
        const std::string file = m_pFilename->text().toStdString();
        if (lc::FormatCommandTakesFile(m_Choice.nCommand))
        {
            std::string reason;
            // Only commands that take a file have their filename checked and stored. For the other
            // commands the field's text is still passed to FormatCommandLine unchecked.
            if (!lc::IsSafeCommandFilename(file, &reason))
            {
                m_Modal.ShowMessage(this, "Format Command", reason);
                return; // the dialog stays open; no number is taken
            }
            m_App.m_Ini.WriteString("Format Command", "Filename", file);
        }
        // TakeLocalSequence is called only after every check has passed, so a refused OK uses up
        // no sequence number.
        m_strLine = lc::FormatCommandLine(m_Choice.nCommand, m_App.TakeLocalSequence(), file,
                                          m_pExpires->text().toStdString(), m_pNotBefore->text().toStdString(),
                                          m_Choice.bKeepLastFrame);
    }
    QDialog::accept();
}
