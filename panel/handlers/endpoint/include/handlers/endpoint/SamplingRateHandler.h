#pragma once
// The sampling-rate pages: the rates and bit depths the device takes at its channel count,
// with the supported rate buttons closed up in the markup's grid, and DTS Interactive where the
// device has it. The endpoint classes differ only in their handler name.
#include <windows.h>

#include "shell/BaseHandler.h"

class ISamplingRateHandler {
public:
    virtual int SetSampleRate(int nRate) = 0;
    virtual int GetSampleRate() = 0;
    virtual int SetBitDepth(WORD nBits) = 0;
    virtual WORD GetBitDepth() = 0;
    virtual int IsSupportDTSInteractive() = 0;
    virtual int SetDTSInteractive(int nOn) = 0;
    virtual int GetDTSInteractive() = 0;

protected:
    ~ISamplingRateHandler() = default;
};

// One rate of the page: the rate, its canvas in the grid, its radio button and its picture.
struct SampleRateCanvasRow {
    int rate;
    const wchar_t* canvas;
    const wchar_t* button;
    const wchar_t* diagram;
};
constexpr int kSampleRateCount = 7;
extern const SampleRateCanvasRow SampleRateCanvasTable[kSampleRateCount];

class CSamplingRateHandler : public CBaseHandler, public ISamplingRateHandler {
public:
    CSamplingRateHandler() : CBaseHandler(L"SamplingRateHandler") {}

    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;

    int SetSampleRate(int nRate) override;
    int GetSampleRate() override;
    int SetBitDepth(WORD nBits) override;
    WORD GetBitDepth() override;
    int IsSupportDTSInteractive() override;
    int SetDTSInteractive(int nOn) override;
    int GetDTSInteractive() override;

    // The markup position of a grid slot (0 to 6), parent coordinates.
    POINT GetRatePosition(int nSlot) const { return m_ratePositions[nSlot]; }

protected:
    explicit CSamplingRateHandler(std::wstring name) : CBaseHandler(std::move(name)) {}

private:
    enum DiagramKind { DiagramBitDepth = 0, DiagramRate = 1 };
    void CaptureRatePositions();
    void ShowSupportedRates();
    void UpdateBitDepths(int nEnable);
    void CheckBitDepthButton();
    void ShowDiagram(int nKind);
    void NotifyFormatChanged();

    POINT m_ratePositions[kSampleRateCount] = {};
    int m_nPositionsCaptured = 0;
};

// The endpoint pages: each only names itself.
#define QYX_SAMPLING_RATE_PAGE(Class, Name)             \
    class Class : public CSamplingRateHandler {         \
    public:                                             \
        Class() : CSamplingRateHandler(Name) {}         \
        static IHandler* Create() { return new Class; } \
    }
QYX_SAMPLING_RATE_PAGE(CHDMISamplingRateHandler, L"HDMISamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CHeadPhoneSamplingRateHandler, L"HeadPhoneSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CHeadsetSamplingRateHandler, L"HeadsetSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CLineInSamplingRateHandler, L"LineInSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CMicInSamplingRateHandler, L"MicInSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CSPDIFInSamplingRateHandler, L"SPDIFInSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CSPDIFOutSamplingRateHandler, L"SPDIFOutSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CSpeakerSamplingRateHandler, L"SpeakerSamplingRateHandler");
QYX_SAMPLING_RATE_PAGE(CStereoMixSamplingRateHandler, L"StereoMixSamplingRateHandler");
#undef QYX_SAMPLING_RATE_PAGE
