#include "handlers/endpoint/MicSwitchPage.h"

#include "handlers/endpoint/PageHelpers.h"

using namespace pagehelp;

int ReadSwitch(const wchar_t* key)
{
    int value = 0;
    ReadInt(key, value);
    return value;
}

void ShowSwitch(const CBaseHandler& handler, const MicSwitchPage& page, int nOn)
{
    SetCheck(handler, page.checkBox, nOn != 0, false);
    Show(handler, page.diagramOn, nOn != 0, false);
    Show(handler, page.diagramOff, nOn == 0, false);
}
