/*
 * Lays out the status, progress and file-count labels with a lone Cancel button, then copies a
 * snapshot of the shared progress state into them when constructed and every 200 ms while visible.
 * Cancel, reject and the close box all just ask the progress state to stop, so the dialog stays up
 * until its owner closes it.
 */
#include "ui/dialogs/ingest_progress_dialog.h"

#include "engines/media_info/index_progress.h"
#include "ui/dialogs/dialog_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>

CIngestProgressDlg::CIngestProgressDlg(CIndexProgress& progress, QWidget* parent)
    : QDialog(parent), m_Progress(progress)
{
    setWindowTitle("Ingest Progress");
    auto* grid = new QGridLayout(this);
    auto* status = NamedControl(new QLabel(this), IDC_STATUS);
    status->setWordWrap(true);
    // Reserves at least two lines of height for the wrapped status text.
    status->setMinimumHeight(2 * fontMetrics().height());
    grid->addWidget(status, 0, 0, 1, 4);
    grid->addWidget(new QLabel("Progress:", this), 1, 0);
    grid->addWidget(NamedControl(new QLabel(this), IDC_PROGRESS), 1, 1, 1, 3);
    grid->addWidget(new QLabel("File", this), 2, 0);
    grid->addWidget(NamedControl(new QLabel(this), IDC_FILE), 2, 1);
    grid->addWidget(new QLabel("of", this), 2, 2);
    grid->addWidget(NamedControl(new QLabel(this), IDC_FILE_COUNT), 2, 3);
    // A plain button with id 2 takes the place of AddOkCancel: there is no OK, and clicking it
    // asks for a stop instead of rejecting the dialog.
    auto* cancel = NamedControl(new QPushButton("Cancel", this), 2);
    connect(cancel, &QPushButton::clicked, this, &CIngestProgressDlg::OnCancelIngest);
    grid->addWidget(cancel, 3, 3);
    resize(360, sizeHint().height());
    UpdateFromApp();
}

bool CIngestProgressDlg::UpdateFromApp()
{
    // One Read supplies all four values, so the labels show a single snapshot and not fields from
    // different moments.
    const CIndexProgress::Snapshot now = m_Progress.Read();
    m_strProgress = now.strProgress;
    m_strStatus = now.strStatus;
    m_nFile = now.nFile;
    m_nFileCount = now.nFileCount;
    FindControl<QLabel>(this, IDC_PROGRESS)->setText(QString::fromStdString(m_strProgress));
    FindControl<QLabel>(this, IDC_STATUS)->setText(QString::fromStdString(m_strStatus));
    FindControl<QLabel>(this, IDC_FILE)->setText(QString::number(m_nFile));
    FindControl<QLabel>(this, IDC_FILE_COUNT)->setText(QString::number(m_nFileCount));
    // Returns false once the snapshot shows a stop was requested, so a caller polling this method
    // can tell that Cancel took effect.
    return !now.bCancel;
}

void CIngestProgressDlg::OnCancelIngest() { m_Progress.RequestCancel(); }

void CIngestProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Polling is tied to visibility: started here and stopped in hideEvent, so a hidden dialog
    // reads nothing.
    m_Refresh.start(200, this);
}

void CIngestProgressDlg::hideEvent(QHideEvent* event)
{
    m_Refresh.stop();
    QDialog::hideEvent(event);
}

void CIngestProgressDlg::timerEvent(QTimerEvent* event)
{
    // Timers other than the refresh timer are passed to the base class.
    if (event->timerId() == m_Refresh.timerId())
        UpdateFromApp();
    else
        QDialog::timerEvent(event);
}
