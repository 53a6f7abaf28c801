#pragma once
// The handler of the main window: title-bar buttons, master volume and mute, the feature
// switches, the page area (status or profile page), the side area that shows one endpoint or
// effect panel at a time, and the speaker-test sequencer of the whole program.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/BaseHandler.h"
#include "shell/MainWindowClient.h"
#include "shell/SpeakerTestSequencer.h"

class CLayerWnd;
class CxSkinCtrl;
class IxSkinObject;

// What the other handlers ask of the main window's handler.
class IMainHandler {
public:
    virtual void ShowInfoDialog() = 0;
    virtual void ShowSettingsDialog() = 0;
    virtual void RestoreWindow() = 0;
    virtual void MinimizeWindow() = 0;
    virtual void CloseWindow() = 0;
    virtual void ShowAsioPanel() = 0;
    virtual void OnDeviceEvent(int nCode, int nKind) = 0;
    virtual void OpenUrl(const std::wstring& url) = 0;
    virtual void SwitchPanel(int nPage, int nAnimate) = 0;
    // key: a property name, endpoint name + "." + property name, or none (null).
    virtual void OnSettingChanged(const wchar_t* key, int nRefresh) = 0;
    virtual float GetMasterVolume() = 0;
    virtual CSpeakerTestSequencer& GetSpeakerTest() = 0;
    virtual void ShowSidePanel(const std::wstring& name, int nForce) = 0;

protected:
    ~IMainHandler() = default;
};

// The status page's handler as the main handler uses it (the profile pages implement it).
class IStatusPanelHandler {
public:
    virtual void OnSettingChanged(const std::wstring& endpoint, const std::wstring& property) = 0;
    virtual void RefreshLanguage() = 0;

protected:
    ~IStatusPanelHandler() = default;
};

// The profile page's handler as the main handler uses it.
class IProfilePanelHandler {
public:
    virtual void ClearSelectedProfile() = 0;
    virtual BOOL OnProfileSettingChanged(const std::wstring& key) = 0;
    virtual void HighlightMatchingProfile(int nScroll) = 0;
    virtual void Refresh() = 0;
    virtual void MarkListForRebuild() = 0;
    virtual BOOL FindChangedControl(std::wstring& key) = 0;
    virtual void ToggleGamingHiFi() = 0;
    // Writes the factory defaults; 0 when nothing was restored.
    virtual BOOL RestoreFactoryDefault() = 0;

protected:
    ~IProfilePanelHandler() = default;
};

// The device list's handler as the main handler uses it.
class IPanelDeviceListHandler {
public:
    virtual void MarkCurrentEndpoint() = 0;
    virtual void RefreshDefaultMarks(int nRedraw) = 0;
    virtual void RefreshToolTips() = 0;
    virtual void CheckLEDLightIcon() = 0;
    virtual void CloseJackMenu() = 0;

protected:
    ~IPanelDeviceListHandler() = default;
};

// A side panel kept loaded while another one is shown.
struct SidePanelCacheEntry {
    std::wstring name;
    CLayerWnd* panel = nullptr;
};

class CMainHandler : public CBaseHandler, public IMainHandler, public ISidePanelArea, public IMainWindowClient {
public:
    CMainHandler();
    ~CMainHandler() override;

    static IHandler* Create() { return new CMainHandler; }

    // --- IHandler ----------------------------------------------------------------------------
    void InitUI() override;
    void OnDeviceEvent(int nCode, int nKind) override;
    void OnClose() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;

    // --- IMainHandler --------------------------------------------------------------------------
    void ShowInfoDialog() override;
    void ShowSettingsDialog() override;
    void RestoreWindow() override;
    void MinimizeWindow() override;
    void CloseWindow() override;
    void ShowAsioPanel() override;
    void OpenUrl(const std::wstring& url) override;
    void SwitchPanel(int nPage, int nAnimate) override;
    void OnSettingChanged(const wchar_t* key, int nRefresh) override;
    float GetMasterVolume() override;
    CSpeakerTestSequencer& GetSpeakerTest() override { return m_speakerTest; }
    void ShowSidePanel(const std::wstring& name, int nForce) override;

    // --- ISidePanelArea ------------------------------------------------------------------------
    void ShowInitialSidePanel(IxSkinObject* pParent, const RECT& rect) override;

    // --- main window controls ----------------------------------------------------------------
    void RefreshMainControls(int nRepaint);
    void RefreshMuteButton();
    void RefreshVolumeSlider();
    void RefreshFeatureButtons(int nRepaint);
    void EnableHostToolTip(int nEnable);
    void RefreshDeviceListLabels();
    void RefreshStatusLanguage();

    // --- side area and pages -----------------------------------------------------------------
    BOOL LoadSidePanel(const std::wstring& name, const RECT& area);
    void RetryInitialSidePanel();
    void RefreshSidePanel();
    void RefreshPanels(int nAfterDeviceChange);
    void RefreshAll();
    void OnShowSettingPanel(int nEndpointType);
    void OnShowSurroundPanel(int nEndpointType);
    void TogglePage();
    void ReloadSidePanel();
    void ClearPanelCache();
    void StopActivePreviews();
    void CloseDeviceListPopup() override;
    // After a reset to factory defaults: every page, the side panel and the default marks anew.
    void Reinitialise();
    void SelectDefaultDevices();

    // --- device and volume events ------------------------------------------------------------
    void OnVolumeChanged();
    void OnDefaultDeviceChanged();
    void OnTestSoundDone() { m_speakerTest.OnTestSoundDone(); }
    BOOL CheckModified(int& nMain, int& nPage, int& nSide, std::wstring& key);
    void ApplyModified(int nMain, int nPage, int nSide, const std::wstring& key);
    BOOL IsVolumeModified();
    BOOL RefreshSidePanelIfNamed(const std::wstring& word);

    // State, for the main dialog and tests.
    CLayerWnd* GetSidePanel() const { return m_pSidePanel; }
    const std::wstring& GetSidePanelName() const { return m_sidePanelName; }
    const RECT& GetSideArea() const { return m_rcSideArea; }
    int GetPage() const { return m_nPage; }
    size_t GetCachedPanelCount() const { return m_panelCache.size(); }
    int GetMasterSliderValue() const { return m_nMasterSliderValue; }

private:
    IHandler* SidePanelHandler() const;
    // Tells the main dialog which handler a queued InitUI request may still reach.
    void PublishSidePanelHandler();
    std::wstring SidePanelControlName() const;
    SidePanelCacheEntry* FindCachedPanel(const std::wstring& name);
    IPanelDeviceListHandler* DeviceListHandler() const;
    IProfilePanelHandler* ProfileHandler() const;
    IStatusPanelHandler* StatusHandler() const;
    void SaveLastSidePanel();
    void RefreshProfilePage();
    // The Direct3D flip between the pages; FALSE when it cannot run here.
    BOOL FlipPages(CxSkinCtrl* status, CxSkinCtrl* profile, int nPage);
    void ShowDialog(const wchar_t* markupName);
    void ToggleMasterMute();
    int AllMainOutputsMuted();
    void ToggleFeature(const wchar_t* button, const wchar_t* property, bool capture);
    void SyncChannelCopyState();
    void RefreshSurroundSidePanel();
    void ToggleBuiltInProfile();
    void RecheckSharedSwitches();
    // The header's shown buttons close up into the first places the markup gives the row.
    void PackHeaderButtons(int nRepaint);

    CLayerWnd* m_pSidePanel = nullptr;
    std::wstring m_sidePanelName;
    RECT m_rcSideArea{};
    int m_nPage = 0;
    IHandler* m_pStatusHandler = nullptr;
    IHandler* m_pProfileHandler = nullptr;

public:
    // The endpoint and effect handlers set its listener to themselves and play through it.
    CSpeakerTestSequencer m_speakerTest;

private:
    std::vector<std::unique_ptr<SidePanelCacheEntry>> m_panelCache;
    CRITICAL_SECTION m_lock;
    int m_nInitialPanelLoaded = 0;
    int m_nMasterSliderValue = 0;
    // The places of the header's buttons as the markup laid them out, left to right.
    std::vector<POINT> m_headerSlots;
    float m_fMasterVolume = 0.0f;
};
