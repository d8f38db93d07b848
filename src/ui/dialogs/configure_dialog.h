// CConfigureDlg: edits the settings the server reads at start-up (addresses,
// cache folder, client and debug flags, video window, engine and its devices,
// board, main window). It reads every value from the settings file when it
// opens and writes every value back on OK. The engine kind, the device
// choices and the board change in the application at once; the rest at the
// next start.
//
// The engine kind is written as it was unless the operator picks another
// item of the list; the board list keeps each board's number with its item,
// and with no item chosen the stored board stays.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class CCardovellineApp;
struct CModalSteps;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

class CConfigureDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDC_THIS_PC_IP = 1004,
        IDC_INCOMING_IP = 1002,
        IDC_INCOMING_PORT = 1003,
        IDC_BROWSE_CACHE = 1021,
        IDC_CACHE_PATH = 1027,
        IDC_ALLOW_DIAGNOSTIC = 1029,
        IDC_SINGLE_PC_DEBUG = 1030,
        IDC_VIDEO_TOP = 1031,
        IDC_VIDEO_RIGHT = 1032,
        IDC_VIDEO_LEFT = 1033,
        IDC_VIDEO_BOTTOM = 1034,
        IDC_RECORDING = 1051,
        IDC_GRAPH = 1066,
        IDC_RECORD_VIDEO = 1067,
        IDC_RECORD_AUDIO = 1068,
        IDC_PLAY_VIDEO = 1069,
        IDC_PLAY_AUDIO = 1070,
        IDC_BOARD = 1073,
        IDC_SHOW_VOLUME = 1077,
        IDC_COMPACT = 1081,
    };
    // One decoder board the board library reports: its 0-based number and
    // its board type.
    struct BoardInfo
    {
        int nBoard;
        int nType;
    };
    using BoardLister = std::function<std::vector<BoardInfo>()>;

    // boards: asked only when the graph family is the board's; showVolume
    // runs for "Display Volume Window".
    CConfigureDlg(CCardovellineApp& app, const CModalSteps& modal, BoardLister boards,
                  std::function<void()> showVolume, QWidget* parent = nullptr);

    // The name of a board type the library reports ("Unknown" for others).
    static const char* BoardTypeName(int nType);

    void OnBrowseCachePath();
    // OK: refused with a message while the port or a video-window value is
    // not a number; otherwise every value is written.
    void accept() override;

private:
    void FillGraphList();
    void OnGraphSelChange();
    QLineEdit* AddEdit(class QFormLayout* form, const char* label, int id, const std::string& text);

    CCardovellineApp& m_App;
    const CModalSteps& m_Modal;
    int m_nGraphKind;
    bool m_bGraphChanged = false;
    int32_t m_nStoredBoard;
    QComboBox* m_pGraph;
    QListWidget* m_pBoards;
};
