// Auxiliary window 2: section "win2", shown at start by "Use_Window2", page "pagewin2".
#pragma once

#include "client/auxform.h"

class TForm2 : public TAuxPageForm {
    Q_OBJECT
public:
    TForm2();
};

extern TForm2 *Form2;
