#pragma once
// The karaoke page of an output endpoint: key shift and vocal cancel, each a switch with a
// level, a value box and a reset. The endpoint classes only name the handler.
#include "handlers/effects/EffectPageHandler.h"

class IKaraokeHandler {
public:
    virtual int ToggleKeyShift() = 0;
    virtual int SetKeyShift(float position) = 0;
    virtual int ToggleVocalCancel() = 0;
    virtual int SetVocalCancel(float position) = 0;

protected:
    ~IKaraokeHandler() = default;
};

class CKaraokeHandler : public CEffectPageHandler, public IKaraokeHandler {
public:
    CKaraokeHandler() : CEffectPageHandler(L"KaraokeHandler") {}

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float position, int final) override;

    int ToggleKeyShift() override;
    int SetKeyShift(float position) override;
    int ToggleVocalCancel() override;
    int SetVocalCancel(float position) override;

    // Writes the defaults to the first active endpoint of the type when it has none yet.
    static void ApplyDefaults(int endpointType);

    int GetKeyShiftLevel() const { return m_level[kKeyShift]; }
    int GetVocalCancelLevel() const { return m_level[kVocalCancel]; }

protected:
    explicit CKaraokeHandler(std::wstring name) : CEffectPageHandler(std::move(name)) {}

    int ResetKeyShift();
    int ResetVocalCancel();
    void ReadState();
    void UpdateControls(bool keyShift, bool vocalCancel);
    void SetValueText(int value, const wchar_t* box);

private:
    // The page's two effects; the index of each in the member arrays and the group table.
    enum Effect { kKeyShift = 0, kVocalCancel = 1 };
    void UpdateGroup(Effect effect);
    int Toggle(Effect effect);
    int SetLevel(Effect effect, float position);
    int Reset(Effect effect);

    int m_enabled[2] = {0, 0};  // "Enable_KEYSHIFT_GFX", "Enable_VOCALCANCEL_GFX"
    int m_level[2] = {0, 50};   // "KEYSHIFT_LEVEL", "VOCALCANCEL_LEVEL"
};

class CSpeakerKaraokeHandler : public CKaraokeHandler {
public:
    CSpeakerKaraokeHandler() : CKaraokeHandler(L"SpeakerKaraokeHandler") {}
    static IHandler* Create() { return new CSpeakerKaraokeHandler; }
};

class CHeadPhoneKaraokeHandler : public CKaraokeHandler {
public:
    CHeadPhoneKaraokeHandler() : CKaraokeHandler(L"HeadPhoneKaraokeHandler") {}
    static IHandler* Create() { return new CHeadPhoneKaraokeHandler; }
};

class CHeadsetKaraokeHandler : public CKaraokeHandler {
public:
    CHeadsetKaraokeHandler() : CKaraokeHandler(L"HeadsetKaraokeHandler") {}
    static IHandler* Create() { return new CHeadsetKaraokeHandler; }
};

class CSPDIFOutKaraokeHandler : public CKaraokeHandler {
public:
    CSPDIFOutKaraokeHandler() : CKaraokeHandler(L"SPDIFOutKaraokeHandler") {}
    static IHandler* Create() { return new CSPDIFOutKaraokeHandler; }
};
