/*
 * Runs a key-framed effect on one layer synchronously. RunItemAnimation attaches a new
 * CItemAnimation to the layer and lets ConfigureItemEffect pick the effect's setup and step
 * callbacks into process-wide state. The setup then writes ratio key frames, and Step is called
 * for t = 1/n .. 1. Step interpolates each CAnimationTrack with EvaluateTrack and pushes position,
 * scale and ratio onto the layer, the ratio through the selected step callback.
 * ConfigureItemEffect must run before RunItemEffectSetup, because the setup reads both the
 * callbacks and the step count that it selects.
 */
#include "panels/ItemAnimation.h"

#include <algorithm>

#include "base/Helpers.h"
#include "ui/LayerWnd.h"

IMPLEMENT_DYNAMIC(CItemAnimation, CObject)

namespace {

using SetupCallback = void (*)(CItemAnimation*, int);
using StepCallback = void (*)(int, CLayerWnd*, float, int);

// Runs never overlap (UI thread only), so the selection is plain process state.
struct EffectSelection {
    // Stays at 20 once SelectFadeEffect has run: ConfigureItemEffect clears the callbacks but
    // never resets the count.
    int stepCount = 10;
    int direction = 0;
    SetupCallback setup = nullptr;
    StepCallback step = nullptr;
};

// One shared instance for the process; every run reads and overwrites it.
EffectSelection& Selection()
{
    static EffectSelection selection;
    return selection;
}

}  // namespace

// --- track ------------------------------------------------------------------------------

void CAnimationTrack::SetAt(float t, float value)
{
    // Keys outside 0..1 are dropped. An exact duplicate t overwrites the stored value instead of
    // adding a second key. A new key re-sorts the list so EvaluateTrack can scan it in order.
    if (t < 0.0f || t > 1.0f) return;
    for (auto& key : m_keys) {
        if (key.first == t) {
            key.second = value;
            return;
        }
    }
    m_keys.emplace_back(t, value);
    std::sort(m_keys.begin(), m_keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// --- animation ----------------------------------------------------------------------------

CItemAnimation::CItemAnimation() = default;

CItemAnimation::~CItemAnimation()
{
    // The layer's transform is cleared only if it still points at this object's matrix. The layer
    // then never keeps a pointer into a destroyed animation, and a transform set by something else
    // meanwhile is left alone.
    if (m_pTarget != nullptr && m_pTarget->GetAnimationTransform() == &m_stepTransform) {
        m_pTarget->SetAnimationTransform(nullptr);
    }
}

void CItemAnimation::SetTarget(CLayerWnd* pLayer)
{
    m_pTarget = pLayer;
    if (pLayer != nullptr) {
        const CPoint position = pLayer->GetPosition();
        m_defaultPosition = {position.x, position.y};
    }
}

void CItemAnimation::setPosAt(float t, POINT point)
{
    m_posX.SetAt(t, static_cast<float>(point.x));
    m_posY.SetAt(t, static_cast<float>(point.y));
}

void CItemAnimation::setScaleAt(float t, float sx, float sy)
{
    m_scaleX.SetAt(t, sx);
    m_scaleY.SetAt(t, sy);
}

void CItemAnimation::setRatioAt(float t, float ratio) { m_ratio.SetAt(t, ratio); }

float CItemAnimation::EvaluateTrack(const CAnimationTrack& track, float t, float defaultValue)
{
    const auto& keys = track.Keys();
    if (keys.empty()) return defaultValue;
    // Interpolates linearly between the last key at or before t and the first key after it. Before
    // the first key, the default stands in at t = 0; after the last key, its value stands at t =
    // 1. Example: keys (0.5, 50) and (1, 100) with default 0: t = 0.25 gives lower (0, 0) and
    // upper (0.5, 50), result 25; t = 0.75 gives 75.
    const float c = std::clamp(t, 0.0f, 1.0f);
    // At the very end the last key's value is returned, whatever its t.
    if (c == 1.0f) return keys.back().second;

    std::pair<float, float> lower(0.0f, keys.front().first == 0.0f ? keys.front().second : defaultValue);
    for (const auto& key : keys) {
        if (key.first <= c) lower = key;
    }
    std::pair<float, float> upper(1.0f, keys.back().second);
    // Walking backwards leaves upper at the nearest key after t.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (it->first > c) upper = *it;
    }
    if (upper.first == lower.first) return lower.second;
    return lower.second + (c - lower.first) / (upper.first - lower.first) * (upper.second - lower.second);
}

void CItemAnimation::Step(float t)
{
    if (t < 0.0f || t > 1.0f) return;
    OnBeforeStep();
    m_fPosition = t;
    if (m_pTarget != nullptr) {
        // A reverse run hides the layer on its last step (t above 0.99). Any other step makes a
        // hidden layer visible again unless the effect is 0.
        if (m_nDirection == 1 && t > 0.99f) {
            m_pTarget->SetVisible(FALSE, FALSE);
        } else if (m_nEffect != 0 && !m_pTarget->IsVisible()) {
            m_pTarget->SetVisible(TRUE, FALSE);
        }
        if (!m_posX.IsEmpty() || !m_posY.IsEmpty()) {
            const float x = EvaluateTrack(m_posX, t, static_cast<float>(m_defaultPosition.x));
            const float y = EvaluateTrack(m_posY, t, static_cast<float>(m_defaultPosition.y));
            // Coordinates are truncated toward zero.
            m_pTarget->SetPosition(static_cast<int>(x), static_cast<int>(y));
        }
        if (!m_scaleX.IsEmpty() || !m_scaleY.IsEmpty()) {
            m_stepTransform.Reset();
            m_stepTransform.Scale(EvaluateTrack(m_scaleX, t, 1.0f), EvaluateTrack(m_scaleY, t, 1.0f));
            // The scale is combined with m_baseTransform, which nothing here changes from its
            // default, and handed to the layer; the destructor takes it back.
            m_stepTransform.Multiply(&m_baseTransform, Gdiplus::MatrixOrderPrepend);
            m_pTarget->SetAnimationTransform(&m_stepTransform);
        }
        if (!m_ratio.IsEmpty()) {
            // The interpolated ratio is truncated to an int before the selected step callback sees
            // it; with no callback selected, nothing is applied.
            ApplyItemEffectStep(m_nDirection, m_nEffect, m_pTarget, t,
                                static_cast<int>(EvaluateTrack(m_ratio, t, 0.0f)));
        }
        m_pTarget->Invalidate(FALSE);
    }
    OnAfterStep();
}

// --- effects ------------------------------------------------------------------------------

int ItemAnimationStepCount() { return Selection().stepCount; }

void ConfigureItemEffect(int nReverse, int nEffect)
{
    EffectSelection& selection = Selection();
    selection.direction = nReverse;
    selection.setup = nullptr;
    selection.step = nullptr;
    if (nEffect == kItemEffectFade) SelectFadeEffect();
}

void RunItemEffectSetup(CItemAnimation* pAnimation, int nReverse, int)
{
    if (Selection().setup != nullptr) Selection().setup(pAnimation, nReverse);
}

void ApplyItemEffectStep(int nReverse, int, CLayerWnd* pLayer, float t, int nRatio)
{
    if (Selection().step != nullptr) Selection().step(nReverse, pLayer, t, nRatio);
}

void SelectFadeEffect()
{
    EffectSelection& selection = Selection();
    selection.stepCount = 20;
    selection.setup = SetupFadeEffect;
    selection.step = ApplyFadeStep;
}

void SetupFadeEffect(CItemAnimation* pAnimation, int nReverse)
{
    if (pAnimation == nullptr) return;
    const int n = ItemAnimationStepCount();
    int ratio = 0;
    for (int i = 0; i <= n - 2; ++i) {
        // With n = 20, keys go at t = 0, 0.05 .. 0.9 with ratio 0, 5 .. 90 forward, or 100, 95 ..
        // 10 in reverse. Reverse then repeats the last ratio (10) at 0.99. Both directions end at
        // 100 at t = 1, so a reverse run jumps only in the step that also hides the layer.
        ratio = nReverse ? 100 - 100 * i / n : 100 * i / n;
        pAnimation->setRatioAt(static_cast<float>(i) / static_cast<float>(n), static_cast<float>(ratio));
    }
    if (nReverse) pAnimation->setRatioAt(0.99f, static_cast<float>(ratio));
    pAnimation->setRatioAt(1.0f, 100.0f);
}

void ApplyFadeStep(int, CLayerWnd* pLayer, float, int nRatio)
{
    // The layer's animation opacity is 100 minus the ratio: ratio 95 gives 5.
    if (pLayer != nullptr) pLayer->SetAnimationOpacity(100 - nRatio);
}

// --- run ----------------------------------------------------------------------------------

void RunItemAnimation(CLayerWnd* pLayer, BOOL bShow)
{
    if (pLayer == nullptr) return;
    CLayerWnd* host = pLayer->GetHostLayer();
    // Input stays blocked for the whole synchronous run and is released only after the animation
    // is detached.
    if (host != nullptr) host->SetInputBlocked(TRUE);

    CRect rect;
    pLayer->GetWindowRect(&rect);
    pLayer->SetAnimationRect(rect);
    int effect = 0;
    if (bShow) {
        pLayer->SetAnimationEffect(kItemEffectFade);
        effect = kItemEffectFade;
    } else {
        // Hiding reuses whatever effect the layer recorded, which a show run sets to the fade.
        effect = pLayer->GetAnimationEffect();
    }

    auto* animation = new CItemAnimation;
    pLayer->SetAnimation(animation);
    animation->SetTarget(pLayer);
    animation->m_nEffect = effect;
    animation->m_nDirection = bShow ? 0 : 1;
    // Must come before RunItemEffectSetup and before ItemAnimationStepCount is read, because it
    // installs the callbacks and may raise the step count to 20.
    ConfigureItemEffect(!bShow, effect);
    RunItemEffectSetup(animation, !bShow, effect);

    const int steps = ItemAnimationStepCount();
    // t runs 1/steps .. 1, so t = 0 is never stepped to; with 20 steps the first t is 0.05. Each
    // step first invalidates the layers the host collects.
    for (int i = 1; i <= steps; ++i) {
        if (host != nullptr) {
            std::vector<CLayerWnd*> layers;
            host->CollectStepRepaint(layers);
            for (CLayerWnd* layer : layers)
                layer->Invalidate(FALSE);
        }
        animation->Step(static_cast<float>(i) / static_cast<float>(steps));
    }

    // The layer's transform and animation pointers are cleared before the delete, so the layer
    // never refers to the freed object.
    pLayer->SetAnimationTransform(nullptr);
    pLayer->SetAnimation(nullptr);
    delete animation;
    if (host != nullptr) host->SetInputBlocked(FALSE);
    FlushMouseMessages();
}
