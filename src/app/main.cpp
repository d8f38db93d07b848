// Entry point of the play-out server: the Qt application, the application
// object's start-up, then the chosen main window until the program ends.
// SIGTERM, SIGINT, SIGHUP and SIGQUIT end it in order, as a confirmed exit does.
#include "core/cardovelline_app.h"
#include "engines/media_graph/video_window.h"
#include "platform/sys/headless.h"
#include "platform/sys/sanitizer_defaults.h"
#include "platform/sys/termination_signals.h"
#include "ui/windows/app_command_handlers.h"
#include "ui/windows/compact_main_dialog.h"
#include "ui/windows/main_dialog.h"
#include "ui/windows/video_window_views.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <clocale>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    sys::UseOffscreenWhenHeadless();
    const int signalFd = sys::TerminationSignalFd();
    QApplication qtApp(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // number text stays in the C locale

    auto app = std::make_unique<CCardovellineApp>();
    const bool headless = sys::IsHeadless();
    app->SetMessageSink([headless](const std::string& caption, const std::string& text) {
        if (headless)
            std::fprintf(stderr, "cardovelline: %s: %s\n", caption.c_str(), text.c_str());
        else
            QMessageBox::warning(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
    });

    std::vector<std::string> args(argv + 1, argv + argc);
    if (!app->StartUp(args))
        return 1;

    std::unique_ptr<CMainWindowBase> window;
    if (app->m_nMainDlgToUse == 1)
        window = std::make_unique<CCardovellineCompactDlg>(*app);
    else
        window = std::make_unique<CCardovellineDlg>(*app);

    CMainWindowBase* w = window.get();
    if (app->m_pBackgroundVideoWindow)
        app->m_pBackgroundVideoWindow->SetParent(w);
    // The operator's commands; the close box asks for the exit confirmation.
    CAppCommandHandlers commands(*app, *w);
    commands.Install();

    std::unique_ptr<QSocketNotifier> onSignal;
    if (signalFd >= 0)
    {
        onSignal = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        QObject::connect(onSignal.get(), &QSocketNotifier::activated, [w] {
            int sig = sys::TakeTerminationSignal();
            std::fprintf(stderr, "cardovelline: signal %d, shutting down\n", sig);
            w->EndProgram();
        });
    }

    // The play-out video windows on screen (or on the offscreen platform).
    CVideoWindowViews videoViews;
    window->Start();
    if (app->m_bEnableVolumeWindow)
        commands.ShowVolumeWindow();
    window->exec();
    onSignal.reset();
    window.reset();
    app.reset();
    return 0;
}
