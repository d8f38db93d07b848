/*
 * Supplies the standard CModalSteps, each step a lambda around a real Qt file dialog or message
 * box. Every step, and RunDialog itself, goes through RunModal, so a dialog with a parent blocks
 * only its own window chain.
 */
#include "ui/dialogs/modal_steps.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

// Qt's ";;" separates the choices, so the chooser offers MPG, AVI and all files, with MPG first.
const char* const kClipFileFilter = "MPG Files (*.mpg);;AVI Files (*.avi);;All Files (*)";

namespace
{
// A dialog blocks the window it belongs to and that window's own parents, not
// the whole program: the volume window, which has no parent, stays usable
// beside it. A dialog without a parent blocks every window.
int RunModal(QDialog& dialog)
{
    if (dialog.parentWidget())
        dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}
} // namespace

CModalSteps CModalSteps::Standard()
{
    CModalSteps steps;
    steps.ChooseOpenFile = [](QWidget* parent, const FileChooserRequest& request) -> std::optional<std::string> {
        QFileDialog dialog(parent, "Open", QString::fromStdString(request.strInitialName), kClipFileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // bMustExist switches between accepting only existing files and accepting any name typed.
        dialog.setFileMode(request.bMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QString::fromStdString(request.strDefaultExtension));
        const QFileInfo initial(QString::fromStdString(request.strInitialName));
        // A folder given as the initial name opens the chooser inside it. A non-empty file name is
        // preselected by absolute path. An empty name leaves the starting folder to Qt.
        if (initial.isDir())
            dialog.setDirectory(initial.absoluteFilePath());
        else if (!request.strInitialName.empty())
            dialog.selectFile(initial.absoluteFilePath());
        // A cancelled dialog or an empty selection gives nullopt; otherwise the first selected
        // path is returned.
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    steps.AskYesNo = [](QWidget* parent, const std::string& caption, const std::string& text) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No, parent);
        // No is the default button, so pressing Enter answers no.
        box.setDefaultButton(QMessageBox::No);
        return RunModal(box) == QMessageBox::Yes;
    };
    steps.ShowMessage = [](QWidget* parent, const std::string& caption, const std::string& text) {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok, parent);
        RunModal(box);
    };
    // RunModal is used directly, so dialogs run through RunDialog follow the same modality rule as
    // the steps above.
    steps.RunDialog = RunModal;
    return steps;
}
