/*
 * Shows the network, cache, diagnostic, video window, engine, device and board settings read from
 * the application's ini, and writes them back on OK. Every control is tagged with its IDC id, and
 * accept and OnGraphSelChange find the controls again by that id. The graph list decides which
 * device or board lists are enabled. m_bGraphChanged records whether the operator picked in that
 * list, because only then does accept change the application's graph type.
 */
#include "ui/dialogs/configure_dialog.h"

#include "core/cardovelline_app.h"
#include "common/graph_type.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/modal_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
// The three items of the engine list; the second has no label.
const char* const kGraphItems[] = {"Generic", "", "Stradis"};

// Fits a stored index into a list of count items: 5 with three items gives 2, -1 gives 0, and an
// empty list gives 0.
int ListIndex(int index, int count) { return count > 0 ? std::clamp(index, 0, count - 1) : 0; }

// Accepts an optional sign and digits with blanks around them: " -12 " passes, while "12.5" and an
// empty text fail.
bool IsWholeNumber(const QString& text) { return QRegularExpression("^\\s*[+-]?\\d+\\s*$").match(text).hasMatch(); }

// Needs both a successful toInt and a digits-only text, so "+80" and "-1" fail even though toInt
// reads them, and "65536" fails the range check.
bool IsPort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && QRegularExpression("^\\s*\\d+\\s*$").match(text).hasMatch() && port >= 0 && port <= 65535;
}
} // namespace

const char* CConfigureDlg::BoardTypeName(int nType)
{
    switch (nType)
    {
    case 1: return "SDM025";
    case 3: return "SDM250";
    case 4: return "SDM275";
    case 9: return "SDM026";
    case 10: return "SDM027";
    case 11: return "SDM230";
    case 12: return "SDM280";
    case 13: return "SDM260";
    case 14: return "SDM290";
    case 15: return "SDM260e";
    case 16: return "SDM280e";
    case 17: return "SDM290e";
    case 20: return "HDM500";
    case 21: return "HDM500e";
    default: return "Unknown";
    }
}

// The id tag lets accept find the edit again, and QFormLayout turns the label text into a label
// whose & marks the shortcut to the edit.
QLineEdit* CConfigureDlg::AddEdit(QFormLayout* form, const char* label, int id, const std::string& text)
{
    auto* edit = NamedControl(new QLineEdit(QString::fromStdString(text), this), id);
    form->addRow(label, edit);
    return edit;
}

// m_nGraphKind starts as the application's graph type and moves only when the operator picks in
// the graph list.
CConfigureDlg::CConfigureDlg(CCardovellineApp& app, const CModalSteps& modal, BoardLister boards,
                             std::function<void()> showVolume, QWidget* parent)
    : QDialog(parent), m_App(app), m_Modal(modal), m_nGraphKind(app.m_eGraphType)
{
    setWindowTitle("Configure");
    CIni2& ini = m_App.m_Ini;
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    AddEdit(left, "This PC's &IP:", IDC_THIS_PC_IP, ini.GetString("Socket Info", "ThisPCsIP", "127.0.0.1", true))
        ->setPlaceholderText("Format: ###.###.###.###");
    AddEdit(left, "I&ncoming IP:", IDC_INCOMING_IP, ini.GetString("Socket Info", "IncomingIP", "127.0.0.1", true))
        ->setPlaceholderText("Format: ###.###.###.###");
    AddEdit(left, "Incoming &Port:", IDC_INCOMING_PORT, ini.GetString("Socket Info", "IncomingPort", "60100", true))
        ->setPlaceholderText("Format: ####");

    auto* cacheRow = new QHBoxLayout;
    auto* cache = NamedControl(
        new QLineEdit(QString::fromStdString(ini.GetString("Cardovelline", "LocalFileCachePath", "", true)), this),
        IDC_CACHE_PATH);
    cacheRow->addWidget(cache, 1);
    auto* browse = NamedControl(new QPushButton("Browse", this), IDC_BROWSE_CACHE);
    // Not auto-default, so pressing Enter while this button has focus goes to the dialog's default
    // button and does not open the browser.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CConfigureDlg::OnBrowseCachePath);
    cacheRow->addWidget(browse);
    cache->setMinimumWidth(220);
    auto* cacheLabel = new QLabel("&LocalFileCachePath:", this);
    // The buddy lets the &L shortcut move the focus to the path edit.
    cacheLabel->setBuddy(cache);
    left->addRow(cacheLabel, cacheRow);

    // Recording is refused by both engines: the box stays clear and hidden.
    ini.GetString("Cardovelline", "Play-or-Record", "Play", true);
    // The key is forced to "Play" here and again in accept, whatever the ini held before.
    ini.WriteString("Cardovelline", "Play-or-Record", "Play");
    auto* recording = NamedControl(new QCheckBox("Configured for &Recording", this), IDC_RECORDING);
    recording->setVisible(false);
    recording->setEnabled(false);
    // Captures left by reference, so it can only be called while the constructor runs.
    auto flag = [&](const char* text, int id, bool value) {
        auto* box = NamedControl(new QCheckBox(text, this), id);
        box->setChecked(value);
        left->addRow(box);
    };
    flag("Allo&wDiagnosticSending", IDC_ALLOW_DIAGNOSTIC, ini.GetBool("Cardovelline", "AllowDiagnosticSending", false, true));
    flag("SinglePCDebug&Mode", IDC_SINGLE_PC_DEBUG, ini.GetBool("Cardovelline", "SinglePCDebugMode", false, true));

    AddEdit(left, "Video window top:", IDC_VIDEO_TOP, std::to_string(ini.GetInt("VideoWindow", "Top", 0, true)));
    AddEdit(left, "Video window left:", IDC_VIDEO_LEFT, std::to_string(ini.GetInt("VideoWindow", "Left", 1280, true)));
    AddEdit(left, "Video window bottom:", IDC_VIDEO_BOTTOM,
            std::to_string(ini.GetInt("VideoWindow", "Bottom", 1024, true)));
    AddEdit(left, "Video window right:", IDC_VIDEO_RIGHT,
            std::to_string(ini.GetInt("VideoWindow", "Right", 2560, true)));

    m_pGraph = NamedControl(new QComboBox(this), IDC_GRAPH);
    right->addRow("Graph to use:", m_pGraph);
    // activated fires only on the operator's own picks, not on setCurrentIndex, so the selection
    // made by FillGraphList does not set m_bGraphChanged.
    connect(m_pGraph, QOverload<int>::of(&QComboBox::activated), this, [this] {
        m_bGraphChanged = true;
        OnGraphSelChange();
    });
    struct Devices
    {
        int id;
        const char* label;
        const std::vector<std::string>& names;
        int32_t index;
        bool shown;
    };
    // The record lists are built hidden but still exist, because accept reads every list by id and
    // writes all four device keys.
    const Devices devices[] = {
        {IDC_PLAY_VIDEO, "DeckLink Play Video device:", m_App.m_saVideoOutputDevices, m_App.m_nDeckLinkPlayVideoDevice, true},
        {IDC_PLAY_AUDIO, "DeckLink Play Audio device:", m_App.m_saAudioOutputDevices, m_App.m_nDeckLinkPlayAudioDevice, true},
        {IDC_RECORD_VIDEO, "", m_App.m_saVideoInputDevices, m_App.m_nDeckLinkRecordVideoDevice, false},
        {IDC_RECORD_AUDIO, "", m_App.m_saAudioInputDevices, m_App.m_nDeckLinkRecordAudioDevice, false},
    };
    for (const Devices& d : devices)
    {
        auto* list = NamedControl(new QComboBox(this), d.id);
        for (const std::string& name : d.names)
            list->addItem(QString::fromStdString(name));
        list->setCurrentIndex(ListIndex(d.index, list->count()));
        // Every list starts disabled; OnGraphSelChange then enables the play lists when the graph
        // list shows index 1.
        list->setEnabled(false);
        if (d.shown)
            right->addRow(d.label, list);
        else
            list->setVisible(false);
    }

    m_pBoards = NamedControl(new QListWidget(this), IDC_BOARD);
    // Boards are listed only for that graph family and only when a lister is given. Each item
    // shows the board's one-based number and its type name, such as "1 - " for board 0, and keeps
    // the zero-based number as its data.
    if (GetGraphFamily() == GRAPH_FAMILY_STRADIS && boards)
        for (const BoardInfo& b : boards())
        {
            auto* item = new QListWidgetItem(QString("%1 - %2").arg(b.nBoard + 1).arg(BoardTypeName(b.nType)));
            item->setData(Qt::UserRole, b.nBoard);
            m_pBoards->addItem(item);
        }
    // The ini holds a one-based number; the zero-based value reaches the application at once,
    // before OK or Cancel is pressed.
    m_nStoredBoard = ini.GetInt("Stradis", "StradisBoardNumber", 1, true) - 1;
    m_App.m_nStradisBoardIndex = m_nStoredBoard;
    // When no listed board matches, no row is current, and accept falls back to m_nStoredBoard.
    for (int i = 0; i < m_pBoards->count(); ++i)
        if (m_pBoards->item(i)->data(Qt::UserRole).toInt() == m_nStoredBoard)
            m_pBoards->setCurrentRow(i);
    right->addRow("Stradis Board Number:", m_pBoards);

    auto* compact = NamedControl(new QCheckBox("Use compact &display", this), IDC_COMPACT);
    // A MainDlgToUse value of 1 means the compact display.
    compact->setChecked(ini.GetInt("Cardovelline", "MainDlgToUse", 0, true) == 1);
    right->addRow(compact);
    auto* volume = NamedControl(new QPushButton("Display Volume Window", this), IDC_SHOW_VOLUME);
    volume->setAutoDefault(false);
    connect(volume, &QPushButton::clicked, this, [showVolume] {
        if (showVolume)
            showVolume();
    });
    right->addRow(volume);

    auto* note = new QLabel("NOTE: After any of these values are changed, the application MUST be restarted in "
                            "order for the new values to take effect.",
                            this);
    note->setWordWrap(true);
    outer->addWidget(note);
    outer->addWidget(AddOkCancel(this));
    // Called last, because OnGraphSelChange looks up the device lists by id and uses m_pBoards, so
    // both must exist by then.
    FillGraphList();
}

void CConfigureDlg::FillGraphList()
{
    m_pGraph->clear();
    for (const char* item : kGraphItems)
        m_pGraph->addItem(item);
    // Kinds the list has no item for show none and stay as they are.
    m_pGraph->setCurrentIndex(m_nGraphKind >= 0 && m_nGraphKind <= 2 ? m_nGraphKind : -1);
    OnGraphSelChange();
}

void CConfigureDlg::OnGraphSelChange()
{
    if (m_bGraphChanged)
        m_nGraphKind = std::max(0, m_pGraph->currentIndex());
    // Index 1 enables the play lists and 2 the board list; 0 or no selection leaves all of them
    // disabled.
    const int shown = m_pGraph->currentIndex();
    FindControl<QComboBox>(this, IDC_PLAY_VIDEO)->setEnabled(shown == 1);
    FindControl<QComboBox>(this, IDC_PLAY_AUDIO)->setEnabled(shown == 1);
    m_pBoards->setEnabled(shown == 2);
}

void CConfigureDlg::OnBrowseCachePath()
{
    std::string path = FindControl<QLineEdit>(this, IDC_CACHE_PATH)->text().toStdString();
    // A trailing separator is dropped from the starting path.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    auto chosen = m_Modal.ChooseOpenFile(this, {"", path, false});
    if (!chosen)
        return;
    std::string folder = *chosen;
    // The chosen path is cut down to its folder. "/data/cache/clip.mxf" gives "/data/cache", a
    // path ending in a separator loses it unless the path is one character long, and a name
    // without any separator gives an empty text.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
    {
        const size_t slash = folder.find_last_of("\\/");
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    else if (folder.size() > 1)
        folder.pop_back();
    FindControl<QLineEdit>(this, IDC_CACHE_PATH)->setText(QString::fromStdString(folder));
}

void CConfigureDlg::accept()
{
    auto text = [this](int id) { return FindControl<QLineEdit>(this, id)->text(); };
    auto checked = [this](int id) { return FindControl<QCheckBox>(this, id)->isChecked(); };
    // Both checks run before anything is written, and the early return keeps the dialog open with
    // nothing saved.
    if (!IsPort(text(IDC_INCOMING_PORT)))
    {
        m_Modal.ShowMessage(this, "Configure", "The incoming port must be a number from 0 to 65535.");
        return;
    }
    for (int id : {IDC_VIDEO_TOP, IDC_VIDEO_LEFT, IDC_VIDEO_BOTTOM, IDC_VIDEO_RIGHT})
        if (!IsWholeNumber(text(id)))
        {
            m_Modal.ShowMessage(this, "Configure", "Enter an integer.");
            FindControl<QLineEdit>(this, id)->setFocus();
            return;
        }

    CIni2& ini = m_App.m_Ini;
    ini.WriteString("Socket Info", "ThisPCsIP", text(IDC_THIS_PC_IP).toStdString());
    ini.WriteString("Socket Info", "IncomingIP", text(IDC_INCOMING_IP).toStdString());
    // The port is trimmed, while the IP and path texts are written as typed.
    ini.WriteString("Socket Info", "IncomingPort", text(IDC_INCOMING_PORT).trimmed().toStdString());
    ini.WriteString("Cardovelline", "LocalFileCachePath", text(IDC_CACHE_PATH).toStdString());
    ini.WriteString("Cardovelline", "Play-or-Record", "Play");
    ini.WriteBool("Cardovelline", "AllowDiagnosticSending", checked(IDC_ALLOW_DIAGNOSTIC));
    ini.WriteBool("Cardovelline", "SinglePCDebugMode", checked(IDC_SINGLE_PC_DEBUG));

    // Without an operator pick, the application's current type is written back unchanged;
    // otherwise kind 0 gives GRAPH_GENERIC, 7 gives GRAPH_NONE and any other kind the remaining
    // type.
    if (m_bGraphChanged)
        m_App.m_eGraphType = m_nGraphKind == 0 ? GRAPH_GENERIC : m_nGraphKind == 7 ? GRAPH_NONE : GRAPH_STRADIS;
    ini.WriteString("Cardovelline", "GraphToUse", GraphTypeName(m_App.m_eGraphType));
    ini.WriteInt("Cardovelline", "MainDlgToUse", checked(IDC_COMPACT) ? 1 : 0);

    const std::pair<int, int32_t*> devices[] = {
        {IDC_PLAY_VIDEO, &m_App.m_nDeckLinkPlayVideoDevice},
        {IDC_PLAY_AUDIO, &m_App.m_nDeckLinkPlayAudioDevice},
        {IDC_RECORD_VIDEO, &m_App.m_nDeckLinkRecordVideoDevice},
        {IDC_RECORD_AUDIO, &m_App.m_nDeckLinkRecordAudioDevice},
    };
    const char* const keys[] = {"DeckLinkPlayVideoDevice", "DeckLinkPlayAudioDevice", "DeckLinkRecordVideoDevice",
                                "DeckLinkRecordAudioDevice"};
    // Each list's index goes to its application field and its ini key, with no selection stored as
    // 0; the hidden record lists are saved too.
    for (size_t i = 0; i < 4; ++i)
    {
        *devices[i].second = std::max(0, FindControl<QComboBox>(this, devices[i].first)->currentIndex());
        ini.WriteInt("Cardovelline", keys[i], *devices[i].second);
    }

    // These texts were checked above as whole numbers, so toInt reads each one with its sign.
    ini.WriteInt("VideoWindow", "Top", text(IDC_VIDEO_TOP).trimmed().toInt());
    ini.WriteInt("VideoWindow", "Left", text(IDC_VIDEO_LEFT).trimmed().toInt());
    ini.WriteInt("VideoWindow", "Bottom", text(IDC_VIDEO_BOTTOM).trimmed().toInt());
    ini.WriteInt("VideoWindow", "Right", text(IDC_VIDEO_RIGHT).trimmed().toInt());

    const QListWidgetItem* board = m_pBoards->currentItem();
    // Takes the selected board's zero-based number, or the one read at opening, and the ini gets
    // it one-based again.
    m_App.m_nStradisBoardIndex = board ? board->data(Qt::UserRole).toInt() : m_nStoredBoard;
    ini.WriteInt("Stradis", "StradisBoardNumber", m_App.m_nStradisBoardIndex + 1);
    QDialog::accept();
}
