/*
 * Builds the about box in its constructor alone: a 32-pixel program icon beside a column of name,
 * version and description labels, then three wrapped notices and the dialog's button row. The name
 * label uses the default font with bold set.
 */
#include "ui/dialogs/about_dialog.h"

#include "core/cardovelline_app.h"
#include "ui/controls/program_icon.h"
#include "ui/dialogs/dialog_controls.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About Cardovelline");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    auto* name = new QLabel("Cardovelline", this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    names->addWidget(name);
    // Tagged with IDC_VERSION so that the version label can be found by its control id.
    names->addWidget(NamedControl(new QLabel(CCardovellineApp::kProgramVersion, this), IDC_VERSION));
    names->addWidget(new QLabel("Cardovelline Broadcast Systems", this));
    names->addWidget(new QLabel("Video play-out server for the master control room", this));
    // Stretch 1 gives the text column the width the icon does not take.
    top->addLayout(names, 1);
    layout->addLayout(top);
    for (const char* notice : {"This program is protected by copyright law.",
                               "Use it only as your licence for it allows.",
                               "It comes without warranty of any kind, to the extent the law permits."})
    {
        auto* label = new QLabel(notice, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addWidget(AddOkCancel(this, "&Cancel"));
}
