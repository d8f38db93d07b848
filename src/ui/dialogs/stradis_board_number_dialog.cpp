/*
 * Lists the boards as "1" to nBoardCount and selects the stored board when it is in the list.
 * Board maps the selected row back to a 0-based number.
 */
#include "ui/dialogs/stradis_board_number_dialog.h"

#include "ui/dialogs/dialog_controls.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CStradisBoardNumberSelectionDlg::CStradisBoardNumberSelectionDlg(int nBoardCount, int nBoard, QWidget* parent)
    : QDialog(parent), m_nStoredBoard(nBoard < 0 ? 0 : nBoard)
{
    setWindowTitle("Stradis Board Number");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("Please select the Stradis Board number that you wish this program to use.", this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel("Board Number:", this));
    m_pList = NamedControl(new QListWidget(this), IDC_BOARD_LIST);
    for (int i = 1; i <= nBoardCount; ++i)
        m_pList->addItem(QString::number(i));
    // A stored board beyond the list leaves no row selected, so Board returns it unchanged.
    if (m_nStoredBoard < m_pList->count())
        m_pList->setCurrentRow(m_nStoredBoard);
    layout->addWidget(m_pList);
    layout->addWidget(AddOkCancel(this));
}

int CStradisBoardNumberSelectionDlg::Board() const
{
    const int row = m_pList->currentRow();
    // currentRow is -1 when nothing is selected, for example when the count is 0.
    return row >= 0 ? row : m_nStoredBoard;
}
