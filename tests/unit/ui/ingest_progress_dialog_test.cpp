// The ingest progress dialog and the shared progress of an index build: what
// it shows, Cancel (which asks the build to stop and leaves the dialog open),
// a new build that is not stopped by an old Cancel, and a build thread
// reporting while the dialog reads.
#include "engines/media_info/index_progress.h"
#include "modal_answer.h"
#include "ui/dialogs/ingest_progress_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{
QString Shown(const QDialog& d, int id) { return d.findChild<QLabel*>(QString::number(id))->text(); }
} // namespace

TEST(IngestProgress, ShowsTheProgressAndACancelStopsOnlyTheRunningBuild)
{
    CIndexProgress progress;
    SetIndexProgressTarget(&progress);
    IndexBuildStarting();
    EXPECT_TRUE(IndexProgressCallback(0.429, "Indexing news.mpg"));
    CIngestProgressDlg d(progress);
    d.show();
    EXPECT_TRUE(d.UpdateFromApp());
    EXPECT_EQ(Shown(d, CIngestProgressDlg::IDC_PROGRESS), "42%");
    EXPECT_EQ(Shown(d, CIngestProgressDlg::IDC_STATUS), "Indexing news.mpg");
    EXPECT_EQ(Shown(d, CIngestProgressDlg::IDC_FILE), "0");
    EXPECT_EQ(Shown(d, CIngestProgressDlg::IDC_FILE_COUNT), "0");

    QTest::mouseClick(d.findChild<QPushButton*>("2"), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible()) << "Cancel asks; the dialog stays";
    EXPECT_FALSE(d.UpdateFromApp());
    EXPECT_FALSE(IndexProgressCallback(0.5, "Indexing news.mpg"));
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());

    IndexBuildStarting(); // the next build is not stopped by the old request
    EXPECT_TRUE(IndexProgressCallback(0.1, "Indexing promo.mpg"));
    EXPECT_TRUE(d.UpdateFromApp());
    progress.SetFileCounters(2, 5);
    d.UpdateFromApp();
    EXPECT_EQ(Shown(d, CIngestProgressDlg::IDC_FILE), "2");
    EXPECT_EQ(Shown(d, CIngestProgressDlg::IDC_FILE_COUNT), "5");
    ClearIndexProgressTarget(&progress);
    EXPECT_TRUE(IndexProgressCallback(1.0, "")) << "without a target a build always goes on";
}

TEST(IngestProgress, ABuildThreadReportsWhileTheDialogRefreshesAndCancels)
{
    CIndexProgress progress;
    SetIndexProgressTarget(&progress);
    IndexBuildStarting();
    std::atomic<int> reports{0};
    std::atomic<bool> stopped{false};
    // The build runs until it is told to stop (bounded by a deadline), so a
    // fast machine cannot finish it before the Cancel.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::thread build([&] {
        for (int i = 0; !stopped && std::chrono::steady_clock::now() < deadline; ++i)
        {
            if (!IndexProgressCallback((i % 1000) / 1000.0, "Indexing clip " + std::to_string(i)))
                stopped = true;
            ++reports;
            if (i % 100 == 0)
                std::this_thread::yield();
        }
    });
    {
        CIngestProgressDlg d(progress);
        uitest::WhenModal<CIngestProgressDlg>([&](CIngestProgressDlg* dlg) {
            // Let the timer refresh a few times while the thread writes.
            QTimer::singleShot(300, dlg, [dlg] {
                QTest::mouseClick(dlg->findChild<QPushButton*>("2"), Qt::LeftButton);
                QTimer::singleShot(100, dlg, [dlg] { dlg->done(0); });
            });
        });
        d.exec();
        EXPECT_TRUE(Shown(d, CIngestProgressDlg::IDC_STATUS).startsWith("Indexing clip "));
        EXPECT_TRUE(Shown(d, CIngestProgressDlg::IDC_PROGRESS).endsWith("%"));
    }
    build.join();
    EXPECT_TRUE(stopped);
    EXPECT_GT(reports.load(), 0);
    ClearIndexProgressTarget(&progress);
}
