/*
 * Hands pagewin2 itself to the base, whose FormCreate fills it by reference.
 */
#include "client/win2.h"

#include "client/arrs_vars_cli.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2()
    : TAuxPageForm(QStringLiteral("win2"), QStringLiteral("Use_Window2"), QStringLiteral("pagewin2"), pagewin2)
{
    setObjectName(QStringLiteral("Form2"));
}
