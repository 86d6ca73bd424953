/*
 * Defines the settings as plain globals with empty defaults, which stand until the main window's
 * creation reads cli.ini over them.
 */
#include "client/arrs_vars_cli.h"

#include "platform/rtl/sysutils.h"

bool Full_screen = false;
bool Use_Window1 = false;
bool Use_Window2 = false;
QString Addr_cli;
QString pagewin1;
QString pagewin2;
int Port_cli = 0;

QString CliIniPath()
{
    return ExtractFilePath(GetExeName()) + QStringLiteral("cli.ini");
}

void FinalizeArrsVarsCli()
{
    Addr_cli = QString();
    pagewin1 = QString();
    pagewin2 = QString();
}
