/*
 * Edits the segment of a clip to play: a filename, then Start and End groups, each with two
 * mutually exclusive options (offset from the beginning or from the end) and a time field for
 * each. The clip's length is read by a background job and polled every 50 ms; while it is unknown,
 * the from-end options are cleared and disabled. Recalculate builds a PlayFromChoice from the
 * controls, computes the segment, shows its length and rewrites the other fields to match.
 * m_bInRecalc stops those rewrites from triggering it again. OK checks the filename and the
 * segment before storing the start and end.
 */
#include "ui/dialogs/play_from_dialog.h"

#include "core/local_command_lines.h"
#include "common/time_helpers.h"
#include "platform/fs/file_ops.h"
#include "ui/controls/time_edit.h"
#include "ui/dialogs/background_jobs.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/modal_steps.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <atomic>

namespace lc = local_commands;

// One length read: the job writes, the dialog polls. The job holds its own
// reference, so a dialog closed meanwhile leaves it nothing to touch.
struct CPlayFromDlg::LengthRead
{
    // The job stores the length before it sets bDone. Both are sequentially consistent atomics, so
    // a poll that sees bDone true also sees that length.
    std::atomic<bool> bDone{false};
    std::atomic<int32_t> nLengthMs{0};
};

CPlayFromDlg::CPlayFromDlg(const std::string& file, int32_t nStartMs, const CModalSteps& modal,
                           LengthReader readLength, CBackgroundJobs& jobs, QWidget* parent)
    : QDialog(parent), m_Modal(modal), m_fnReadLength(std::move(readLength)), m_Jobs(jobs), m_nStartMs(nStartMs)
{
    setWindowTitle("Play From");
    // Set during construction so that no textChanged raised while the fields are built and filled
    // runs Recalculate before every control exists.
    m_bInRecalc = true;
    auto* outer = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel("&Filename:", this);
    fileRow->addWidget(fileLabel);
    m_pFile = NamedControl(new QLineEdit(QString::fromStdString(file), this), IDC_FILENAME);
    fileLabel->setBuddy(m_pFile);
    // editingFinished also fires on Enter or focus loss without any edit. Comparing with the file
    // whose length was last requested avoids starting the same read again.
    connect(m_pFile, &QLineEdit::editingFinished, this, [this] {
        if (m_strLengthFile != FileName())
        {
            FetchLength();
            Recalculate(0);
        }
    });
    fileRow->addWidget(m_pFile, 1);
    auto* browse = NamedControl(new QPushButton("&Browse", this), IDC_BROWSE);
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CPlayFromDlg::OnBrowse);
    fileRow->addWidget(browse);
    outer->addLayout(fileRow);

    // Builds one titled box with two checkbox-and-field rows. Its fields are numbered firstField
    // and firstField + 1, which is how Recalculate tells which field the operator is typing in and
    // leaves that one alone.
    auto group = [&](const char* title, int boxA, const char* textA, int fieldA, int boxB, const char* textB,
                     int fieldB, int firstField, QCheckBox** ppA, QCheckBox** ppB, CTimeEdit2** ppFieldA,
                     CTimeEdit2** ppFieldB) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        *ppA = NamedControl(new QCheckBox(textA, box), boxA);
        *ppFieldA = NamedControl(new CTimeEdit2(box), fieldA);
        *ppB = NamedControl(new QCheckBox(textB, box), boxB);
        *ppFieldB = NamedControl(new CTimeEdit2(box), fieldB);
        grid->addWidget(*ppA, 0, 0);
        grid->addWidget(*ppFieldA, 0, 1);
        grid->addWidget(new QLabel("(Format: HH:MM:SS;FF)", box), 0, 2);
        grid->addWidget(new QLabel("Or", box), 1, 0);
        grid->addWidget(*ppB, 2, 0);
        grid->addWidget(*ppFieldB, 2, 1);
        grid->addWidget(new QLabel("(Format: HH:MM:SS;FF)", box), 2, 2);
        int n = firstField;
        for (CTimeEdit2* field : {*ppFieldA, *ppFieldB})
        {
            field->SetTimeMs(0, kTimeFormat);
            // Wide enough for "00:00:00;00" plus a 16-pixel margin.
            field->setMinimumWidth(field->fontMetrics().horizontalAdvance("00:00:00;00") + 16);
            // n is captured by value, so each field reports its own number, and edits made by
            // Recalculate itself are ignored through m_bInRecalc.
            connect(field, &QLineEdit::textChanged, this, [this, n] {
                if (!m_bInRecalc)
                    Recalculate(n);
            });
            ++n;
        }
        QCheckBox* a = *ppA;
        QCheckBox* b = *ppB;
        // Each box passes itself and then its partner, so checking one clears the other; both may
        // still be left unchecked.
        connect(a, &QCheckBox::clicked, this, [this, a, b] { OnOption(a, b); });
        connect(b, &QCheckBox::clicked, this, [this, a, b] { OnOption(b, a); });
        outer->addWidget(box);
    };
    // Start gets fields 1 and 2 and End gets 3 and 4, matching the table in Recalculate.
    group("Start", IDC_START_FROM_BEGINNING, "Starting time offset from the beginning:", IDC_START_OFFSET,
          IDC_START_FROM_END, "Starting time offset from the end:", IDC_START_FROM_END_OFFSET, 1,
          &m_pStartFromBeginning, &m_pStartFromEnd, &m_pStartOffset, &m_pStartFromEndOffset);
    group("End", IDC_END_FROM_BEGINNING, "End at fixed offset from the beginning:", IDC_END_OFFSET, IDC_END_FROM_END,
          "End at fixed offset from the ending:", IDC_END_FROM_END_OFFSET, 3, &m_pEndFromBeginning, &m_pEndFromEnd,
          &m_pEndOffset, &m_pEndFromEndOffset);

    auto* segmentRow = new QHBoxLayout;
    segmentRow->addWidget(new QLabel("Current Segment Length:", this));
    m_pSegment = NamedControl(new QLabel(this), IDC_SEGMENT_LENGTH);
    segmentRow->addWidget(m_pSegment, 1);
    outer->addLayout(segmentRow);
    outer->addWidget(AddOkCancel(this));

    // With no file, the given start is ignored and 0 is used.
    if (file.empty())
        m_nStartMs = 0;
    // Only the start offset receives the caller's value; the other fields stay at 0 until
    // Recalculate derives them.
    SetField(m_pStartOffset, m_nStartMs);
    m_bInRecalc = false;
    // The guard is lifted first, so the Recalculate below rewrites every field (0 matches none of
    // them) from the computed segment.
    FetchLength();
    Recalculate(0);
}

std::string CPlayFromDlg::FileName() const { return m_pFile->text().toStdString(); }

bool CPlayFromDlg::HasEnd() const { return m_pEndFromBeginning->isChecked() || m_pEndFromEnd->isChecked(); }

void CPlayFromDlg::SetField(CTimeEdit2* field, int64_t ms) { field->SetTimeMs(ms, kTimeFormat); }

void CPlayFromDlg::FetchLength()
{
    // The length is zeroed and the old read dropped. An earlier job still writes into its own
    // LengthRead, which the dialog no longer holds, so a stale result cannot land.
    m_nLengthMs = 0;
    m_pRead.reset();
    const std::string file = FileName();
    m_strLengthFile = file;
    // With no file or no reader the length stays 0, which Recalculate treats as unknown.
    if (file.empty() || !m_fnReadLength)
        return;
    m_pRead = std::make_shared<LengthRead>();
    // The job captures the shared read, a copy of the reader and the filename by value, and never
    // touches the dialog.
    m_Jobs.Start([read = m_pRead, reader = m_fnReadLength, file] {
        read->nLengthMs = reader(file);
        read->bDone = true;
    });
    // Starting an already running QBasicTimer restarts it, so a new fetch does not add a second
    // poll.
    m_ReadPoll.start(50, this);
}

void CPlayFromDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_ReadPoll.timerId())
    {
        QDialog::timerEvent(event);
        return;
    }
    // Ticks that arrive before the job finishes do nothing and leave the timer running.
    if (!m_pRead || !m_pRead->bDone)
        return;
    m_ReadPoll.stop();
    const int32_t length = m_pRead->nLengthMs;
    m_pRead.reset();
    // A negative length from the reader is clamped to 0 and treated as unknown.
    m_nLengthMs = std::max(0, length);
    Recalculate(0);
}

void CPlayFromDlg::OnBrowse()
{
    auto chosen = m_Modal.ChooseOpenFile(this, {"mpg", FileName(), true});
    if (!chosen)
        return;
    m_pFile->setText(QString::fromStdString(lc::WithMpgWhenMissing(*chosen, fsys::FileExists)));
    FetchLength();
    Recalculate(0);
}

void CPlayFromDlg::OnOption(QCheckBox* box, QCheckBox* partner)
{
    // Unchecking a box leaves its partner as it is.
    if (box->isChecked())
        partner->setChecked(false);
    Recalculate(0);
}

PlayFromChoice CPlayFromDlg::Choice() const
{
    PlayFromChoice c;
    c.bStartFromBeginning = m_pStartFromBeginning->isChecked();
    c.bStartFromEnd = m_pStartFromEnd->isChecked();
    c.bEndFromBeginning = m_pEndFromBeginning->isChecked();
    c.bEndFromEnd = m_pEndFromEnd->isChecked();
    c.nStartOffsetMs = m_pStartOffset->GetTimeMs();
    c.nStartFromEndMs = m_pStartFromEndOffset->GetTimeMs();
    c.nEndOffsetMs = m_pEndOffset->GetTimeMs();
    c.nEndFromEndMs = m_pEndFromEndOffset->GetTimeMs();
    // The length goes into the choice so that offsets from the end can be turned into positions.
    c.nLengthMs = m_nLengthMs;
    return c;
}

QString CPlayFromDlg::SegmentText(const PlayFromChoice& c, const PlayFromSegment& s)
{
    // For example, a start of 10000 ms and an end of 25000 ms give 15000 ms, which is shown as a
    // time.
    const int64_t length = s.nEndMs - s.nStartMs;
    if (length >= 0)
        return QString::fromStdString(FormatMsAsTime(static_cast<int32_t>(length), false, 3, false, 29970));
    // An end before the start plays nothing: say so instead of a negative time.
    const std::string reason = CheckPlayFromSegment(c, s);
    // When the end comes before the start, this shows "0" alone, or "0  (reason)" when
    // CheckPlayFromSegment names a problem.
    return reason.empty() ? QString("0") : QString("0  (%1)").arg(QString::fromStdString(reason));
}

void CPlayFromDlg::Recalculate(int changedField)
{
    m_bInRecalc = true;
    // Offsets from the end need the clip's length.
    const bool lengthKnown = m_nLengthMs > 0;
    // Without a known length, both from-end boxes are unchecked as well as disabled, so the choice
    // never depends on a length of 0.
    for (QCheckBox* fromEnd : {m_pStartFromEnd, m_pEndFromEnd})
    {
        if (!lengthKnown)
            fromEnd->setChecked(false);
        fromEnd->setEnabled(lengthKnown);
    }
    const PlayFromChoice c = Choice();
    const PlayFromSegment s = ComputePlayFromSegment(c);
    // The stored start and end follow every recalculation, not only OK.
    m_nStartMs = static_cast<int32_t>(s.nStartMs);
    m_nEndMs = static_cast<int32_t>(s.nEndMs);
    m_pStartOffset->setEnabled(c.bStartFromBeginning);
    m_pStartFromEndOffset->setEnabled(c.bStartFromEnd);
    m_pEndOffset->setEnabled(c.bEndFromBeginning);
    m_pEndFromEndOffset->setEnabled(c.bEndFromEnd);
    QString segment = SegmentText(c, s);
    // Notes a length read still in progress, as reported by LengthPending.
    if (LengthPending())
        segment += "  (reading the clip's length...)";
    m_pSegment->setText(segment);
    // Each field is set to the value implied by the computed segment. For example, with a length
    // of 60000 and a start of 10000, the start-from-end field becomes 50000.
    const std::pair<int, std::pair<CTimeEdit2*, int64_t>> fields[] = {
        {1, {m_pStartOffset, s.nStartMs}},
        {2, {m_pStartFromEndOffset, m_nLengthMs - s.nStartMs}},
        {3, {m_pEndOffset, s.nEndMs}},
        {4, {m_pEndFromEndOffset, m_nLengthMs - s.nEndMs}},
    };
    // The field being edited is skipped so the operator's typing is not overwritten mid-entry.
    for (const auto& [n, field] : fields)
        if (n != changedField)
            SetField(field.first, field.second);
    m_bInRecalc = false;
}

void CPlayFromDlg::accept()
{
    std::string reason;
    // The filename is checked first and then the segment. Either refusal shows a message and
    // returns without accepting, so the dialog stays open.
    if (!lc::IsSafeCommandFilename(FileName(), &reason))
    {
        m_Modal.ShowMessage(this, "Play From", reason);
        return;
    }
    const PlayFromChoice c = Choice();
    const PlayFromSegment s = ComputePlayFromSegment(c);
    reason = CheckPlayFromSegment(c, s);
    if (!reason.empty())
    {
        m_Modal.ShowMessage(this, "Play From", reason);
        return;
    }
    // The stored start and end come from the segment computed at OK, whatever an earlier
    // recalculation left.
    m_nStartMs = static_cast<int32_t>(s.nStartMs);
    m_nEndMs = static_cast<int32_t>(s.nEndMs);
    QDialog::accept();
}
