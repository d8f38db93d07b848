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
#include "ui/dialogs/stradis_board_number_dialog.h"
#include "ui/dialogs/stradis_display_settings_dialog.h"
#include "ui/dialogs/stradis_timing_dialog.h"
#include "ui/dialogs/stradis_video_standard_dialog.h"
#include "ui/dialogs/volume_dialog.h"
#include "modal_answer.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <filesystem>

using DialogScreenshots = OperatorFixture;

namespace
{
std::string ScreenshotFolder()
{
    // The screenshots folder sits next to the test binary's folder and is created if it is
    // missing.
    const std::string folder = testsupport::BinDir() + "/../screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

void SaveImage(const QImage& image, const std::string& name)
{
    const std::string path = ScreenshotFolder() + "/" + name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << name;
    // A saved picture of 1000 bytes or less fails the test, so a save that writes almost nothing
    // is caught.
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
}

void Save(QWidget& w, const std::string& name)
{
    // The dialog is shown and exposed before the grab, so the picture is taken of the window as
    // the operator sees it.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SaveImage(w.grab().toImage(), name);
}
} // namespace

TEST_F(DialogScreenshots, EveryOperatorDialog)
{
    // The standard steps are used, not the scripted ones, so the message box at the end is a real
    // QMessageBox.
    CModalSteps steps = CModalSteps::Standard();
    {
        CExitDlg d(window.get());
        // Text is typed into the exit dialog's field so the picture shows it filled.
        d.findChild<QLineEdit*>("1060")->setText("word");
        Save(d, "dialog_exit");
    }
    {
        CAboutDlg d(window.get());
        Save(d, "dialog_about");
    }
    {
        CVolumeDlg* d = CVolumeDlg::ShowVolumeWindow(*app, window.get());
        // A preset is chosen so the volume window is drawn with a level set.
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
        // The length function answers 754000, and the loop waits up to 500 × 20 ms, 10 seconds,
        // for the length to stop being pending, so the picture shows it.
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
        // Copies the 42% and the file counters 1 of 3 into the dialog's labels before the grab.
        d.UpdateFromApp();
        Save(d, "dialog_ingest_progress");
    }
    {
        CStradisBoardNumberSelectionDlg d(2, 0, window.get());
        Save(d, "dialog_stradis_board_number");
    }
    {
        StradisVideoLevels levels;
        CStradisDisplaySettingsDlg d(levels, true, window.get());
        Save(d, "dialog_stradis_display_settings");
    }
    {
        CStradisHSyncAndChromaTimingDlg d(0, 0.0, nullptr, window.get());
        Save(d, "dialog_stradis_timing");
    }
    {
        CStradisVideoStandardDlg d(0, window.get());
        Save(d, "dialog_stradis_video_standard");
    }
    // The stop question, as the standard step asks it.
    uitest::WhenModal<QMessageBox>([](QMessageBox* box) {
        Save(*box, "dialog_stop_question");
        box->reject();
    });
    EXPECT_FALSE(steps.AskYesNo(window.get(), "Warning: Stopping Video", "You are about to Stop the Video.\n\nAre you sure?"));
}

// The volume window beside the Configure dialog, in one picture.
TEST_F(DialogScreenshots, VolumeWindowBesideConfigure)
{
    CModalSteps steps = CModalSteps::Standard();
    CConfigureDlg configure(*app, steps, nullptr, nullptr, window.get());
    configure.move(0, 0);
    configure.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&configure));
    // The volume window is placed 12 pixels to the right of the Configure frame, which includes
    // the window border, and at the same top, so the two must not overlap.
    app->m_nVolumeWindowLeft = configure.frameGeometry().right() + 12;
    app->m_nVolumeWindowTop = 0;
    CVolumeDlg* volume = CVolumeDlg::ShowVolumeWindow(*app, window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(volume));
    volume->OnPreset(CVolumeDlg::IDC_MINUS_4_DBM);
    const QRect a = configure.geometry(), b = volume->geometry();
    EXPECT_FALSE(a.intersects(b)) << "side by side";
    // The canvas is the bounding rectangle of both windows, filled grey so any gap between them
    // shows.
    QImage both((a | b).size(), QImage::Format_ARGB32);
    both.fill(QColor(96, 96, 96));
    QPainter p(&both);
    // Each grab is drawn at its offset from the top-left of that bounding rectangle.
    p.drawPixmap(a.topLeft() - (a | b).topLeft(), configure.grab());
    p.drawPixmap(b.topLeft() - (a | b).topLeft(), volume->grab());
    p.end();
    SaveImage(both, "dialog_volume_beside_configure");
}
