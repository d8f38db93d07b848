/*
 * Fills a combo box with the standards' names in list order. The constructor and Standard then
 * convert between a standard's value and its list index, one in each direction.
 */
#include "ui/dialogs/stradis_video_standard_dialog.h"

#include "engines/board/stradis_video_standard.h"
#include "ui/dialogs/dialog_controls.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

CStradisVideoStandardDlg::CStradisVideoStandardDlg(int32_t nStandard, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Setup Stradis Video Standard");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_pList = NamedControl(new QComboBox(this), IDC_STANDARD);
    for (int i = 0; i < kVideoStandardCount; ++i)
        m_pList->addItem(QString::fromStdString(VideoStandardToName(VideoStandardFromListIndex(i))));
    m_pList->setCurrentIndex(VideoStandardToListIndex(nStandard));
    form->addRow("Stradis Video Standard:", m_pList);
    layout->addLayout(form);
    layout->addWidget(AddOkCancel(this));
}

// An empty selection gives index -1, which is passed to VideoStandardFromListIndex as it is.
int32_t CStradisVideoStandardDlg::Standard() const { return VideoStandardFromListIndex(m_pList->currentIndex()); }
