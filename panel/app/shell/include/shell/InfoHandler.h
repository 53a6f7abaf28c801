#pragma once
// The information dialog (kind 1) and its component detail window (kind 0): versions, feature
// logos, the components listed in Information.info.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "shell/BaseHandler.h"
#include "shell/InfoTables.h"

class IDriverInstance;

class IInfoHandler {
public:
    virtual void ShowDetailWindow() = 0;
    virtual void CancelDialog() = 0;
    virtual void CloseDialog() = 0;

protected:
    ~IInfoHandler() = default;
};

using LogoMarks = std::array<bool, kFeatureLogoCount>;

// Which logos the device earns, suites already applied.
LogoMarks ComputeLogoMarks(IDriverInstance& driver);
// A suite whose members are all marked is marked instead of them.
void ApplyLogoSuites(LogoMarks& marks);
// Where each placed logo goes in the canvas (W x H) for logos of w x h: up to three bottom-
// aligned lines of five, at most fifteen logos. Rows whose element is missing (present[i]
// false) are skipped without taking a place.
struct LogoPlacement {
    int row;
    POINT position;
};
std::vector<LogoPlacement> LayoutLogos(const LogoMarks& marks, const LogoMarks& present, int canvasWidth,
                                       int canvasHeight, int logoWidth, int logoHeight);

// The components of Information.info: name, version and date of each, in file order.
std::vector<std::wstring> ReadInformationFile(const std::wstring& path);
// The application folder's Information.info.
std::wstring InformationFilePath();

class CInfoHandler : public CBaseHandler, public IInfoHandler {
public:
    enum Kind { kDetailWindow = 0, kInformation = 1 };
    explicit CInfoHandler(int kind);
    static IHandler* CreateInformation() { return new CInfoHandler(kInformation); }
    static IHandler* CreateDetailWindow() { return new CInfoHandler(kDetailWindow); }

    void InitUI() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    virtual void ShowLegalDialog();
    int OnButtonClicked(const std::wstring& name) override;

    void ShowDetailWindow() override;
    void CancelDialog() override;
    void CloseDialog() override;

    const std::vector<std::wstring>& GetModuleList() const { return m_modules; }

private:
    void InitInformation();
    void LayOutLogos();
    void InitDetailWindow();
    void ScrollDetailList(bool forward);
    void RunChildDialog(const wchar_t* markupName);

    int m_nScrollOffset = 0;
    int m_nKind;
    std::vector<std::wstring> m_modules;
};
