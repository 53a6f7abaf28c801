/*
 * Configures the level page for a volume level from 0 to 100 with no reset button. A mode combo on
 * its own key is read and compared through ReadExtra and ExtraDiffers.
 */
#include "handlers/effects/QeltSmartVolHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"

namespace {

const LevelSetting kLevels[] = {
    {L"ADAPTIVEVOLUME_LEVEL", L"VolumeLevel", L"LevelTextBox", 0, 100, L"Please input 0 -- 100", nullptr, 0, false, 70},
};
const LevelPage kPage = {L"Enable_ADAPTIVEVOLUME_GFX", L"BtnEnableSmartVol", L"SmartVol_Logo", kLevels, 1};
const wchar_t kModeKey[] = L"ADAPTIVEVOLUME_MODE";
const wchar_t kModeCombo[] = L"Mode";

}  // namespace

CQeltSmartVolHandler::CQeltSmartVolHandler() : CLevelEffectHandler(L"QeltSmartVolHandler", kPage) {}

void CQeltSmartVolHandler::ReadExtra()
{
    int mode = 0;
    // A failed read leaves the mode and the combo as they were; any non-zero mode selects entry 1.
    if (ReadInt(kModeKey, mode) != 0) return;
    m_mode = mode != 0 ? 1 : 0;
    SetComboSel(kModeCombo, m_mode);
}

bool CQeltSmartVolHandler::ExtraDiffers() { return DiffersFromCache(kModeKey); }

int CQeltSmartVolHandler::SetMode(int mode)
{
    if (WriteInt(kModeKey, mode) != 0) return 0;
    Notify(kModeKey, 0);
    return 1;
}

void CQeltSmartVolHandler::OnComboSelChanged(const std::wstring& name, int index)
{
    // The combo's selection index is written as the mode value, so the entry order has to match
    // the driver's modes.
    if (name == kModeCombo) SetMode(index);
}

void CQeltSmartVolHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsPerKey(endpointType,
                        {{L"Enable_ADAPTIVEVOLUME_GFX", 0}, {L"ADAPTIVEVOLUME_LEVEL", 70}, {kModeKey, 0}});
}
