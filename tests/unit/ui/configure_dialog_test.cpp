// The Configure dialog: every setting it shows read and written, the engine
// kind kept unless the operator changes it, the board list by board number,
// the checks on OK, Cancel, the cache folder choice and the real modal loop
// from the Setup menu.
#include "common/graph_type.h"
#include "modal_answer.h"
#include "operator_fixture.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/volume_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace
{
// Fixture for the dialog tests: a test fills settings before the fixture writes the settings file,
// and with settings left empty this override writes no file, so the dialog falls back on its
// defaults.
struct Configure : OperatorFixture
{
    std::string settings;
    void WriteSettings() override
    {
        if (!settings.empty())
            testsupport::WriteFile(dir / "Cardovelline.ini", settings);
    }
    // setCurrentIndex alone does not emit activated, which Qt emits only for a choice made in the
    // combo; emitting it by hand makes the dialog treat the index as the operator's pick.
    static void Pick(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index); // as the operator's choice
    }
};

struct ConfigureWithSettings : Configure
{
    ConfigureWithSettings()
    {
        // Values chosen to be visible in the controls: diagnostic sending off, single-PC debug on,
        // main dialog 1, a DeckLink engine, and video device 5, which lies beyond the two devices
        // the test lists.
        settings = "[Socket Info]\nThisPCsIP=10.0.0.5\nIncomingIP=10.0.0.6\nIncomingPort=60200\n"
                   "[Cardovelline]\nLocalFileCachePath=/srv/cache\nAllowDiagnosticSending=No\nSinglePCDebugMode=Yes\n"
                   "MainDlgToUse=1\nGraphToUse=DeckLink\nDeckLinkPlayVideoDevice=5\n"
                   "[VideoWindow]\nTop=10\nLeft=20\nBottom=300\nRight=400\n";
    }
};
} // namespace

TEST_F(ConfigureWithSettings, ReadsAndWritesEverySettingItShows)
{
    // Only two video devices, so the stored device 5 has to be clamped to the last index, 1.
    app->m_saVideoOutputDevices = {"Card A", "Card B"};
    app->m_saAudioOutputDevices = {"Speakers"};
    const CModalSteps steps = ScriptedSteps();
    CConfigureDlg d(*app, steps, nullptr, nullptr);
    EXPECT_EQ(Get<QLineEdit>(d, 1004)->text(), "10.0.0.5");
    EXPECT_EQ(Get<QLineEdit>(d, 1002)->text(), "10.0.0.6");
    EXPECT_EQ(Get<QLineEdit>(d, 1003)->text(), "60200");
    EXPECT_EQ(Get<QLineEdit>(d, 1027)->text(), "/srv/cache");
    EXPECT_FALSE(Get<QCheckBox>(d, 1029)->isChecked());
    EXPECT_TRUE(Get<QCheckBox>(d, 1030)->isChecked());
    EXPECT_FALSE(Get<QCheckBox>(d, 1051)->isChecked());
    // The check box 1051 exists and is unchecked but is not shown in this dialog.
    EXPECT_FALSE(Get<QCheckBox>(d, 1051)->isVisibleTo(&d));
    EXPECT_EQ(Get<QLineEdit>(d, 1031)->text(), "10");
    EXPECT_EQ(Get<QLineEdit>(d, 1033)->text(), "20");
    EXPECT_EQ(Get<QLineEdit>(d, 1034)->text(), "300");
    EXPECT_EQ(Get<QLineEdit>(d, 1032)->text(), "400");
    EXPECT_TRUE(Get<QCheckBox>(d, 1081)->isChecked());
    EXPECT_EQ(Get<QComboBox>(d, 1066)->currentIndex(), 1) << "a DeckLink station opens as DeckLink";
    EXPECT_EQ(Get<QComboBox>(d, 1069)->currentIndex(), 1) << "device 5 clamped to the list";
    EXPECT_TRUE(Get<QComboBox>(d, 1069)->isEnabled());
    // The board list is disabled while the engine is DeckLink, and the DeckLink device combo is
    // enabled.
    EXPECT_FALSE(Get<QListWidget>(d, 1073)->isEnabled());
    // Constructing the dialog has already written Play-or-Record=Play, before any OK or Cancel.
    EXPECT_TRUE(IniHas("Play-or-Record=Play"));

    Get<QLineEdit>(d, 1004)->setText("192.168.1.2");
    Get<QLineEdit>(d, 1002)->setText("192.168.1.3");
    Get<QLineEdit>(d, 1003)->setText("61000");
    Get<QLineEdit>(d, 1027)->setText("/data/cache");
    Get<QCheckBox>(d, 1029)->setChecked(true);
    Get<QCheckBox>(d, 1030)->setChecked(false);
    Get<QLineEdit>(d, 1031)->setText("1");
    // A negative window position such as -2 is accepted as an integer.
    Get<QLineEdit>(d, 1033)->setText("-2");
    Get<QLineEdit>(d, 1034)->setText("3");
    Get<QLineEdit>(d, 1032)->setText("4");
    Get<QCheckBox>(d, 1081)->setChecked(false);
    Get<QComboBox>(d, 1069)->setCurrentIndex(0);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Every DeckLink device key is written, including those not edited, along with
    // StradisBoardNumber=1 although no board list was given.
    for (const char* line :
         {"ThisPCsIP=192.168.1.2", "IncomingIP=192.168.1.3", "IncomingPort=61000", "LocalFileCachePath=/data/cache",
          "AllowDiagnosticSending=Yes", "SinglePCDebugMode=No", "GraphToUse=DeckLink", "MainDlgToUse=0",
          "DeckLinkPlayVideoDevice=0", "DeckLinkPlayAudioDevice=0", "DeckLinkRecordVideoDevice=0",
          "DeckLinkRecordAudioDevice=0", "Top=1", "Left=-2", "Bottom=3", "Right=4", "StradisBoardNumber=1"})
        EXPECT_TRUE(IniHas(line)) << line;
    // The in-memory settings of the app follow what was written to the file.
    EXPECT_EQ(app->m_eGraphType, GRAPH_DECKLINK);
    EXPECT_EQ(app->m_nDeckLinkPlayVideoDevice, 0);
}

TEST_F(Configure, TheEngineKindIsKeptUnlessTheOperatorPicksAnother)
{
    const CModalSteps steps = ScriptedSteps();
    // With no pick made in the engine combo, OK must store the kind the dialog opened with, both
    // in the app and as its GraphToUse name.
    for (GraphType kind : {GRAPH_DECKLINK, GRAPH_VELA_XLEPRO, GRAPH_VELA_CINEVIEW2, GRAPH_NONE, GRAPH_STRADIS,
                           GRAPH_GENERIC})
    {
        app->m_eGraphType = kind;
        CConfigureDlg d(*app, steps, nullptr, nullptr);
        d.accept();
        EXPECT_EQ(app->m_eGraphType, kind);
        EXPECT_TRUE(IniHas(std::string("GraphToUse=") + GraphTypeName(kind))) << GraphTypeName(kind);
    }
    // One row per engine combo item: the item picked, the kind expected afterwards, and whether
    // the two device combos and the board list are enabled after the pick.
    struct Pick
    {
        int item;
        GraphType stored;
        bool devices, boards;
    };
    for (const Pick& p : {Pick{0, GRAPH_GENERIC, false, false}, Pick{1, GRAPH_STRADIS, true, false},
                          Pick{2, GRAPH_STRADIS, false, true}})
    {
        // Each round starts from a kind that none of the rows expects, so the stored kind can only
        // come from the pick.
        app->m_eGraphType = GRAPH_VELA_ARGUS250;
        CConfigureDlg d(*app, steps, nullptr, nullptr);
        Configure::Pick(Get<QComboBox>(d, 1066), p.item);
        EXPECT_EQ(Get<QComboBox>(d, 1069)->isEnabled(), p.devices);
        EXPECT_EQ(Get<QComboBox>(d, 1070)->isEnabled(), p.devices);
        EXPECT_EQ(Get<QListWidget>(d, 1073)->isEnabled(), p.boards);
        d.accept();
        EXPECT_EQ(app->m_eGraphType, p.stored) << p.item;
        EXPECT_TRUE(IniHas(std::string("GraphToUse=") + GraphTypeName(p.stored)));
    }
}

TEST_F(Configure, BoardsAreListedByTheirNumberAndAStoredBoardIsKept)
{
    // The graph family is process-wide here, so it is saved and restored at the end to leave other
    // tests unaffected.
    const GraphFamily family = GetGraphFamily();
    SetGraphFamily(GRAPH_FAMILY_STRADIS);
    const CModalSteps steps = ScriptedSteps();
    // Board 2 (number 1) could not be opened and is missing from the list.
    auto boards = [] { return std::vector<CConfigureDlg::BoardInfo>{{0, 3}, {2, 20}, {3, 99}}; };
    // The list shows each board's index plus one and its model, and it selects a stored board by
    // its number: stored 3 is index 2, which is the second row, not the third.
    app->m_Ini.WriteInt("Stradis", "StradisBoardNumber", 3);
    {
        CConfigureDlg d(*app, steps, boards, nullptr);
        auto* list = Get<QListWidget>(d, 1073);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "1 - SDM250");
        EXPECT_EQ(list->item(1)->text(), "3 - HDM500");
        EXPECT_EQ(list->item(2)->text(), "4 - Unknown");
        EXPECT_EQ(list->currentRow(), 1);
        list->setCurrentRow(2);
        d.accept();
        // Row 2 is board index 3, so its number 4 is written and the app keeps index 3, the number
        // minus one.
        EXPECT_TRUE(IniHas("StradisBoardNumber=4"));
        EXPECT_EQ(app->m_nStradisBoardIndex, 3);
    }
    // Number 2 is board index 1, which is missing from the list, so no row is selected.
    app->m_Ini.WriteInt("Stradis", "StradisBoardNumber", 2);
    {
        CConfigureDlg d(*app, steps, boards, nullptr);
        EXPECT_EQ(Get<QListWidget>(d, 1073)->currentItem(), nullptr);
        d.accept();
        EXPECT_TRUE(IniHas("StradisBoardNumber=2")) << "the stored board stays when none is chosen";
        EXPECT_EQ(app->m_nStradisBoardIndex, 1);
    }
    // Outside the board's family the callback must not run at all, the list stays empty and the
    // stored number 2 is left as it was.
    SetGraphFamily(GRAPH_FAMILY_MEDIA_GRAPH);
    {
        bool asked = false;
        CConfigureDlg d(*app, steps, [&asked] { asked = true; return std::vector<CConfigureDlg::BoardInfo>{{0, 1}}; },
                        nullptr);
        EXPECT_EQ(Get<QListWidget>(d, 1073)->count(), 0);
        EXPECT_FALSE(asked) << "the board library is asked only for the board's family";
        d.accept();
        EXPECT_TRUE(IniHas("StradisBoardNumber=2"));
    }
    SetGraphFamily(family);
}

TEST_F(Configure, OkIsRefusedWhileThePortOrAWindowValueIsNoNumber)
{
    const CModalSteps steps = ScriptedSteps();
    struct Case
    {
        int id;
        const char* text;
        const char* message;
    };
    // The port must parse as a number in 0 to 65535, so an empty text, 60x, 70000 and -1 each
    // fail; the window fields 1031 and 1032 need any integer.
    for (const Case& c : {Case{1003, "", "The incoming port must be a number from 0 to 65535."},
                          Case{1003, "60x", "The incoming port must be a number from 0 to 65535."},
                          Case{1003, "70000", "The incoming port must be a number from 0 to 65535."},
                          Case{1003, "-1", "The incoming port must be a number from 0 to 65535."},
                          Case{1031, "12a", "Enter an integer."}, Case{1032, "", "Enter an integer."}})
    {
        // Cleared per case so each refusal has to produce exactly one message.
        messages.clear();
        CConfigureDlg d(*app, steps, nullptr, nullptr);
        // Shown first, so isVisible after accept tells whether OK closed the dialog.
        d.show();
        // An address not in the file marks a write: finding it afterwards would mean the refused
        // OK saved anyway.
        Get<QLineEdit>(d, 1004)->setText("10.9.9.9");
        Get<QLineEdit>(d, c.id)->setText(c.text);
        d.accept();
        EXPECT_TRUE(d.isVisible()) << c.text;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], std::string("Configure|") + c.message);
        EXPECT_FALSE(IniHas("ThisPCsIP=10.9.9.9")) << "nothing written";
    }
}

TEST_F(Configure, CancelWritesOnlyTheDefaultsOfMissingKeys)
{
    const CModalSteps steps = ScriptedSteps();
    // Although Record is written here, the test expects Play-or-Record=Play after the dialog.
    app->m_Ini.WriteString("Cardovelline", "Play-or-Record", "Record");
    {
        CConfigureDlg d(*app, steps, nullptr, nullptr);
        Get<QLineEdit>(d, 1003)->setText("1234");
        d.reject();
    }
    EXPECT_TRUE(IniHas("Play-or-Record=Play"));
    // The fixture writes no settings, so the port key is missing and its default 60100 is written,
    // while the typed 1234 is dropped by Cancel.
    EXPECT_TRUE(IniHas("IncomingPort=60100"));
    EXPECT_FALSE(IniHas("IncomingPort=1234"));
}

TEST_F(Configure, CacheBrowseKeepsTheFolderOfTheChosenFile)
{
    const CModalSteps steps = ScriptedSteps();
    CConfigureDlg d(*app, steps, nullptr, nullptr);
    // The trailing slash is dropped when the path is passed to the chooser as its starting name.
    Get<QLineEdit>(d, 1027)->setText("/srv/cache/");
    // Three answers, one per Browse: a file with forward slashes, a file with backslashes, and a
    // cancel.
    chooserAnswers = {std::string("/data/clips/file.mpg"), std::string("D:\\media\\cache\\x.avi"), std::nullopt};
    d.OnBrowseCachePath();
    EXPECT_EQ(chooserRequests[0].strInitialName, "/srv/cache");
    EXPECT_FALSE(chooserRequests[0].bMustExist);
    // The field keeps only the folder of the chosen file: /data/clips/file.mpg becomes
    // /data/clips, and a backslash path is cut at its last backslash in the same way.
    EXPECT_EQ(Get<QLineEdit>(d, 1027)->text(), "/data/clips");
    d.OnBrowseCachePath();
    EXPECT_EQ(Get<QLineEdit>(d, 1027)->text(), "D:\\media\\cache");
    d.OnBrowseCachePath();
    // A cancelled chooser leaves the field as it was.
    EXPECT_EQ(Get<QLineEdit>(d, 1027)->text(), "D:\\media\\cache");
}

TEST_F(Configure, FromTheMenuThroughTheRealModalLoop)
{
    window->show();
    // The Execute button stays hidden until the Configure dialog has been accepted.
    ASSERT_FALSE(window->Controls().Widget(CCardovellineDlg::IDC_EXECUTE)->isVisible());
    // The handler runs once the dialog's modal loop is running: it opens the volume window, turns
    // diagnostic sending on and presses OK, whose object name is 1.
    uitest::WhenModal<CConfigureDlg>([](CConfigureDlg* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("1077"), Qt::LeftButton); // Display Volume Window
        d->findChild<QCheckBox*>("1029")->setChecked(true);
        QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    // Returns only after the modal dialog has closed, so the checks that follow see the settings
    // after OK.
    window->Command(CMainWindowBase::ID_CONFIGURE);
    EXPECT_TRUE(IniHas("AllowDiagnosticSending=Yes"));
    EXPECT_TRUE(app->m_bAllowDiagnosticSending) << "re-read after the dialog";
    EXPECT_TRUE(window->Controls().Widget(CCardovellineDlg::IDC_EXECUTE)->isVisible());
    EXPECT_NE(app->m_pVolumeWindow, nullptr);
}
