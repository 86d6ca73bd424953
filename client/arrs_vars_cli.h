// Program-wide settings, shared by the main window and the auxiliary windows.
#pragma once

#include <QString>

extern bool Full_screen;
extern bool Use_Window1;
extern bool Use_Window2;
extern QString Addr_cli;
extern QString pagewin1;
extern QString pagewin2;
extern int Port_cli;

// Folder of the running executable (with its trailing separator) followed by "cli.ini".
QString CliIniPath();

// Shut-down step of the module: the shared texts are released.
void FinalizeArrsVarsCli();
