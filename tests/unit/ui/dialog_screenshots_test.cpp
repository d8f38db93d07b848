// Writes a picture of every operator dialog under the build folder for a
// person to look at.
#include "operator_fixture.h"
#include "support/test_paths.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/configure_dialog.h"
#include "ui/dialogs/exit_dialog.h"
#include "ui/dialogs/format_command_dialog.h"
#include "ui/dialogs/ingest_progress_dialog.h"
#include "ui/dialogs/play_from_dialog.h"
#include "ui/dialogs/record_dialog.h"
#include "ui/dialogs/volume_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <filesystem>

using DialogScreenshots = OperatorFixture;

namespace
{
std::string ScreenshotFolder()
{
    const std::string folder = testsupport::BinDir() + "/../screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

void Save(QWidget& w, const std::string& name)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const std::string path = ScreenshotFolder() + "/" + name + ".png";
    EXPECT_TRUE(w.grab().save(QString::fromStdString(path))) << name;
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
}
} // namespace

TEST_F(DialogScreenshots, EveryOperatorDialog)
{
    CModalSteps steps = CModalSteps::Standard();
    {
        CExitDlg d(window.get());
        d.findChild<QLineEdit*>("1060")->setText("word");
        Save(d, "dialog_exit");
    }
    {
        CAboutDlg d(window.get());
        Save(d, "dialog_about");
    }
    {
        CVolumeDlg* d = CVolumeDlg::ShowVolumeWindow(*app, window.get());
        d->OnPreset(CVolumeDlg::IDC_0_DBM);
        Save(*d, "dialog_volume");
    }
    {
        CFormatCommandDlg::Choice choice;
        CFormatCommandDlg d(*app, choice, steps, window.get());
        Save(d, "dialog_format_command");
    }
    {
        app->m_saVideoOutputDevices = {"Virtual Output 1"};
        app->m_saAudioOutputDevices = {"Default Audio"};
        CConfigureDlg d(*app, steps, nullptr, nullptr, window.get());
        Save(d, "dialog_configure");
    }
    {
        CPlayFromDlg d("X:\\clips\\Evening_News.mpg", 0, steps, [](const std::string&) { return 754000; },
                       jobs, window.get());
        for (int i = 0; i < 500 && d.LengthPending(); ++i)
            QTest::qWait(20);
        Save(d, "dialog_play_from");
    }
    {
        CRecordDlg d("X:\\rec\\take.mpg", 0, 10000, 1, steps, window.get());
        Save(d, "dialog_record");
    }
    {
        CIndexProgress progress;
        progress.Report(0.42, "Building the index of X:\\clips\\Evening_News.mpg");
        progress.SetFileCounters(1, 3);
        CIngestProgressDlg d(progress, window.get());
        d.UpdateFromApp();
        Save(d, "dialog_ingest_progress");
    }
}
