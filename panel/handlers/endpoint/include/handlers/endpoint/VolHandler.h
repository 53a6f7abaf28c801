#pragma once
// The common body of the endpoint volume pages: channel sliders with editable dB boxes, mute
// switches, balance switches that link the two channels of a pair, and the listen-to-device
// check box, in a main and an analog-path ("AA") variant. Every property goes to the current
// endpoint of the driver-access object, which the main handler selected for the page.
#include <string>

#include "shell/BaseHandler.h"

class CMainHandler;
class CxSkinCtrl;
struct BalancePair;
struct ChannelLevelLabel;

// What a volume page writes.
class IVolHandler {
public:
    // "Mute" or "AAMute"; any other name sends nothing.
    virtual BOOL SetMute(const std::wstring& name, BOOL bOn) = 0;
    // A balance switch's local key; any other name sends nothing.
    virtual BOOL SetBalance(const std::wstring& name, BOOL bOn) = 0;
    virtual BOOL SetVolumeScalar(const std::wstring& name, int nChannel, float fScalar) = 0;
    virtual BOOL SetVolumeDb(const std::wstring& name, int nChannel, float fDb) = 0;

protected:
    ~IVolHandler() = default;
};

class CVolHandler : public CBaseHandler, public IVolHandler {
public:
    // Master level of an endpoint, as the channel parameter.
    static constexpr int kMasterChannel = -1;
    // Live and cached scalars closer than this count as equal.
    static constexpr float kScalarTolerance = 0.0019f;

    explicit CVolHandler(std::wstring name) : CBaseHandler(std::move(name)) {}

    // --- IHandler ----------------------------------------------------------------------------
    void InitUI() override;
    BOOL IsModified() override;

    // --- listeners ---------------------------------------------------------------------------
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;
    int OnTextBoxCommit(const std::wstring& name, const std::wstring& text) override;
    BOOL ValidateText(const std::wstring& name, const std::wstring& text) override;

    // --- IVolHandler -------------------------------------------------------------------------
    BOOL SetMute(const std::wstring& name, BOOL bOn) override;
    BOOL SetBalance(const std::wstring& name, BOOL bOn) override;
    BOOL SetVolumeScalar(const std::wstring& name, int nChannel, float fScalar) override;
    BOOL SetVolumeDb(const std::wstring& name, int nChannel, float fDb) override;

    // --- own operations ----------------------------------------------------------------------
    virtual BOOL SetSliderPos(const std::wstring& name, float fPos);
    virtual BOOL SetControlText(const std::wstring& name, const std::wstring& text);
    virtual BOOL IsChannelModified(const std::wstring& name);
    virtual BOOL SetButtonCheck(const std::wstring& name, int nCheck);
    // Fills one slider and the dB box of its pair row; TRUE when its scalar was read.
    virtual BOOL RefreshChannel(const std::wstring& name);
    virtual BOOL GetMute(const std::wstring& name);
    virtual BOOL GetListenToDevice(const std::wstring& name);
    virtual BOOL GetBalance(const std::wstring& name);

    // The level of a channel on the name's path (scalar or dB); 0.0 when it cannot be read.
    float GetChannelVolume(const std::wstring& name, int nChannel, bool bScalar);
    // "GetMaxVol"/"GetMinVol" or their analog-path twins; 0.0 when they cannot be read.
    float GetVolumeLimit(const std::wstring& name, bool bMax);
    float ClampVolumeDb(const std::wstring& name, float fDb);
    // Two decimals; a negative zero is shown as "0.00".
    static std::wstring FormatDb(float fDb);
    std::wstring FormatClampedDb(const std::wstring& name, float fDb);
    static float ClampUnit(double x);
    void ShowVolumeRangeError(const std::wstring& name);
    static const BalancePair& FindBalancePair(const std::wstring& name);
    static const ChannelLevelLabel& FindChannelLevelLabel(const std::wstring& name);

    // A dB text the user typed: TRUE with the value for a finite decimal number ("-3.5",
    // "12", ".5"); FALSE for anything else ("nan", "inf", "1e3", "-", ".", "1-2", "1.2.3").
    static BOOL ParseDbText(const std::wstring& text, float& fValue);
    // A control's Tag as a signed decimal integer; text without leading digits gives 0.
    static int ParseTag(const std::wstring& tag);

protected:
    // The control of that name; none for an empty name or a control the markup lacks. A
    // group may carry the name of the slider or switch inside it, so that showing, hiding
    // and moving the name takes the whole group along: this finds the group.
    CxSkinCtrl* Control(const std::wstring& name) const;
    // The first control of that name that offers the interface (the slider, box or switch
    // itself, also inside a group of the same name); none for an empty name.
    template <typename Interface>
    Interface* Find(const std::wstring& name) const
    {
        return name.empty() ? nullptr : dynamic_cast<Interface*>(FindControlOf(name, [](CxSkinCtrl* control) {
            return dynamic_cast<Interface*>(control) != nullptr;
        }));
    }
    // The channel a slider addresses: its Tag, 0 when the slider is absent.
    virtual int ChannelOf(const std::wstring& slider) const;
    BOOL ReadChannelVolume(const std::wstring& name, int nChannel, bool bScalar, float& fValue);
    // Reads an integer key with no parameter (refreshing); FALSE when it cannot be read.
    static BOOL ReadInt(const wchar_t* key, int& nValue, int nKind = 0);
    // Live and cached reads of an integer key (no parameter) differ; unreadable counts as 0.
    static BOOL IsIntModified(const wchar_t* key, int nKind = 0);
    CMainHandler* MainHandler() const;
    CxSkinCtrl* FindControlOf(const std::wstring& name, bool (*accept)(CxSkinCtrl*)) const;
    void RefreshMainVolumeSlider() const;
    void RefreshMainMuteButton() const;
    // The number rule and the limits of the box's path; on refusal shows the range message
    // and the box gets the device's level of (levelName, channel) back. Nothing is written.
    BOOL AcceptDbText(const std::wstring& box, const std::wstring& text, const std::wstring& levelName, int nChannel,
                      float& fValue);
    void Repaint(const std::wstring& name);
    // Check state of a fill: no repaint of its own, the fill repaints the window at its end.
    void SetCheckQuietly(const std::wstring& name, int nCheck);

    // The panel's copies of the listen-to-device settings of the MicIn and LineIn roles.
    int m_nListenMicIn = 0;
    int m_nListenLineIn = 0;
};
