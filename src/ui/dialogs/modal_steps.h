// The modal steps the operator's commands take besides their own dialogs: a
// file chooser, a yes/no question, a message, and the modal run of a dialog.
// Each goes through a replaceable function, so tests can answer them; the
// standard set shows the real Qt dialogs.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

// What an open-file dialog is asked for.
struct FileChooserRequest
{
    std::string strDefaultExtension; // "mpg"
    std::string strInitialName;      // a file or folder to start from
    bool bMustExist = true;          // the chosen file must exist
};

struct CModalSteps
{
    // The chosen full path, or nothing on cancel.
    std::function<std::optional<std::string>(QWidget* parent, const FileChooserRequest&)> ChooseOpenFile;
    // True for Yes. No is the default answer.
    std::function<bool(QWidget* parent, const std::string& caption, const std::string& text)> AskYesNo;
    std::function<void(QWidget* parent, const std::string& caption, const std::string& text)> ShowMessage;
    // Runs a dialog modally; its result code (QDialog::Accepted on OK).
    std::function<int(QDialog& dialog)> RunDialog;

    // The real Qt dialogs.
    static CModalSteps Standard();
};

// The filter every clip chooser offers.
extern const char* const kClipFileFilter;
