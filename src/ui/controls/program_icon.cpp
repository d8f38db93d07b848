/*
 * Loads the built-in program icon resource and sets it on the application.
 */
#include "ui/controls/program_icon.h"

#include <QGuiApplication>

QIcon ProgramIcon() { return QIcon(":/cardovelline/cardovelline.png"); }

void UseProgramIcon() { QGuiApplication::setWindowIcon(ProgramIcon()); }
