/*
 * Hands pagewin1 itself to the base, whose FormCreate fills it by reference.
 */
#include "client/win1.h"

#include "client/arrs_vars_cli.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1()
    : TAuxPageForm(QStringLiteral("win1"), QStringLiteral("Use_Window1"), QStringLiteral("pagewin1"), pagewin1)
{
    setObjectName(QStringLiteral("Form1"));
}
