/*
 * Builds the Record dialog: a file name with a Browse button, and two hidden, disabled time fields
 * that carry the start and end times through. The constructor writes the given milliseconds into
 * the fields with SetField. accept checks the name first and only then reads the fields back with
 * FieldMs. The fields hold hundredths, so a time that passes through them loses its last
 * millisecond digit.
 */
#include "ui/dialogs/record_dialog.h"

#include "core/local_command_lines.h"
#include "platform/fs/file_ops.h"
#include "ui/controls/time_edit.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/modal_steps.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lc = local_commands;

CRecordDlg::CRecordDlg(const std::string& file, int32_t nStartMs, int32_t nEndMs, int32_t nCaptureFileType,
                       const CModalSteps& modal, QWidget* parent)
    : QDialog(parent), m_Modal(modal), m_nStartMs(nStartMs), m_nEndMs(nEndMs), m_nCaptureFileType(nCaptureFileType)
{
    setWindowTitle("Record");
    auto* grid = new QGridLayout(this);
    auto* fileLabel = new QLabel("&Filename:", this);
    grid->addWidget(fileLabel, 0, 0);
    m_pFile = NamedControl(new QLineEdit(QString::fromStdString(file), this), IDC_FILENAME);
    fileLabel->setBuddy(m_pFile);
    m_pFile->setMinimumWidth(320);
    grid->addWidget(m_pFile, 0, 1);
    auto* browse = NamedControl(new QPushButton("&Browse", this), IDC_BROWSE);
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CRecordDlg::OnBrowse);
    grid->addWidget(browse, 0, 2);
    int row = 1;
    // Both rows are built the same way. Each tuple holds the control id, the label text and the
    // member that receives the new field.
    for (auto [id, label, field] : {std::tuple{IDC_START_TIME, "&Start Time:", &m_pStart},
                                    std::tuple{IDC_END_TIME, "&End Time:", &m_pEnd}})
    {
        auto* text = new QLabel(label, this);
        auto* hint = new QLabel("(Format: HH:MM:SS.TTT)", this);
        *field = NamedControl(new CTimeEdit2(this), id);
        text->setBuddy(*field);
        grid->addWidget(text, row, 0);
        grid->addWidget(*field, row, 1);
        grid->addWidget(hint, row, 2);
        // Recording keeps its times but does not show them.
        for (QWidget* w : std::initializer_list<QWidget*>{text, *field, hint})
        {
            w->setVisible(false);
            w->setEnabled(false);
        }
        ++row;
    }
    SetField(m_pStart, m_nStartMs);
    SetField(m_pEnd, m_nEndMs);
    auto* buttons = AddOkCancel(this, "&Cancel");
    buttons->findChild<QPushButton*>("1")->setText("&OK");
    grid->addWidget(buttons, row, 0, 1, 3);
}

void CRecordDlg::SetField(CTimeEdit2* field, int32_t ms)
{
    // Splits the milliseconds into hours, minutes, seconds and hundredths, dropping the last
    // digit. For example, 3723456 ms becomes 1:02:03.45.
    field->SetTime(ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, (ms % 1000) / 10, kTimeFormat);
}

int32_t CRecordDlg::FieldMs(const CTimeEdit2* field)
{
    // The inverse of SetField at hundredth resolution: 3723456 ms written into a field reads back
    // as 3723450.
    return field->GetHours() * 3600000 + field->GetMinutes() * 60000 + field->GetSeconds() * 1000 +
           field->GetHundredths() * 10;
}

std::string CRecordDlg::FileName() const { return m_pFile->text().toStdString(); }

void CRecordDlg::OnBrowse()
{
    const char* extension = m_nCaptureFileType == 1 ? "mpg" : "avi";
    auto chosen = m_Modal.ChooseOpenFile(this, {extension, FileName(), false});
    // Cancelling the chooser keeps the current name.
    if (!chosen)
        return;
    m_pFile->setText(QString::fromStdString(lc::WithMpgWhenMissing(*chosen, fsys::FileExists)));
}

void CRecordDlg::accept()
{
    std::string reason;
    if (!lc::IsSafeCommandFilename(FileName(), &reason))
    {
        m_Modal.ShowMessage(this, "Record", reason);
        return;
    }
    // The times are read only after the name passes. A refused OK therefore leaves StartMs and
    // EndMs as they were given.
    m_nStartMs = FieldMs(m_pStart);
    m_nEndMs = FieldMs(m_pEnd);
    QDialog::accept();
}
