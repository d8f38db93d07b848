// CStradisBoardNumberSelectionDlg: which decoder board the program uses. The
// list holds "1" to the number of boards; a stored board that is not in the
// list stays the choice unless the operator picks another.
#pragma once

#include <QDialog>

class QListWidget;

class CStradisBoardNumberSelectionDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_BOARD_LIST = 1073
    };
    // nBoard: 0-based; a negative one selects the first entry.
    CStradisBoardNumberSelectionDlg(int nBoardCount, int nBoard, QWidget* parent = nullptr);
    // The chosen board (0-based).
    int Board() const;

private:
    QListWidget* m_pList;
    int m_nStoredBoard;
};
