// The program's own icon, built in as a resource: set on the application, so
// every window and dialog shows it, and shown by the About dialog.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
// Makes the program icon the application's window icon.
void UseProgramIcon();
