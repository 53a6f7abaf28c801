#pragma once
// Key-framed animation of one layer: position, scale and an effect ratio (the fade) taken
// from key frames at each step. A run is synchronous on the UI thread with the host's
// mouse input blocked.
#include <afxwin.h>

#include <gdiplus.h>

#include <memory>
#include <utility>
#include <vector>

class CLayerWnd;

// A list of key frames (t, value), sorted by t, at most one per t; t outside 0..1 is ignored.
class CAnimationTrack {
public:
    void SetAt(float t, float value);
    bool IsEmpty() const { return m_keys.empty(); }
    const std::vector<std::pair<float, float>>& Keys() const { return m_keys; }

private:
    std::vector<std::pair<float, float>> m_keys;
};

// Effect numbers.
constexpr int kItemEffectFade = 2;
constexpr int kItemEffectDefault = 1000;

class CItemAnimation : public CObject {
    DECLARE_DYNAMIC(CItemAnimation)
public:
    CItemAnimation();
    ~CItemAnimation() override;
    CItemAnimation(const CItemAnimation&) = delete;
    CItemAnimation& operator=(const CItemAnimation&) = delete;

    virtual void OnBeforeStep() {}
    virtual void OnAfterStep() {}

    // The target's current top-left corner becomes the default position.
    void SetTarget(CLayerWnd* pLayer);
    CLayerWnd* GetTarget() const { return m_pTarget; }
    void setPosAt(float t, POINT point);
    void setScaleAt(float t, float sx, float sy);
    void setRatioAt(float t, float ratio);
    // Applies position t (0..1) to the target.
    void Step(float t);
    float GetPosition() const { return m_fPosition; }

    static float EvaluateTrack(const CAnimationTrack& track, float t, float defaultValue);

    int m_nDirection = 0;  // 1: reverse, the layer is hidden at the end
    int m_nEffect = kItemEffectDefault;

    const CAnimationTrack& RatioTrack() const { return m_ratio; }

private:
    CLayerWnd* m_pTarget = nullptr;
    POINT m_defaultPosition{};
    Gdiplus::Matrix m_baseTransform;
    float m_fPosition = 0;
    CAnimationTrack m_posX;
    CAnimationTrack m_posY;
    CAnimationTrack m_scaleX;
    CAnimationTrack m_scaleY;
    CAnimationTrack m_ratio;
    Gdiplus::Matrix m_stepTransform;
};

// The process-wide step count of a run: 10 at start, 20 once the fade was selected.
int ItemAnimationStepCount();

// Effect selection: remembers the direction and picks the effect's setup and step callbacks.
void ConfigureItemEffect(int nReverse, int nEffect);
void RunItemEffectSetup(CItemAnimation* pAnimation, int nReverse, int nEffect);
void ApplyItemEffectStep(int nReverse, int nEffect, CLayerWnd* pLayer, float t, int nRatio);
// The fade's three parts.
void SelectFadeEffect();
void SetupFadeEffect(CItemAnimation* pAnimation, int nReverse);
void ApplyFadeStep(int nReverse, CLayerWnd* pLayer, float t, int nRatio);

// Runs a whole animation on the layer: bShow fades it in, otherwise out with the effect of
// its last shown run.
void RunItemAnimation(CLayerWnd* pLayer, BOOL bShow);
