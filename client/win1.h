// Auxiliary window 1: section "win1", shown at start by "Use_Window1", page "pagewin1".
#pragma once

#include "client/auxform.h"

class TForm1 : public TAuxPageForm {
    Q_OBJECT
public:
    TForm1();
};

extern TForm1 *Form1;
