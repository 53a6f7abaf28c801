// The layer tree on its own: dispatch, hit tests, hover, enabled chains, drawing order and
// the climb of invalidations (a root without a host records what reaches it).
#include <memory>

#include "uitest/recording_layer.h"
#include "uitest/ui_test_support.h"

using namespace uitest;
using Log = std::vector<std::string>;

namespace {

// A root with two overlapping leaves and a container holding one leaf:
//   a (10,10)-(60,40), b (40,20)-(90,50) above a, panel (100,0)-(200,100) with c (10,10)-(30,30).
struct Tree {
    // Every layer of the tree appends to this one log, so the entry order is the dispatch order.
    Log log;
    // The root has no host, so the invalidations that reach it are kept in its invalidations list;
    // it is a member, while the children are heap objects freed through the tree.
    RecordingLayer root{&log, "root", TRUE};
    RecordingLayer* a = new RecordingLayer(&log, "a");
    RecordingLayer* b = new RecordingLayer(&log, "b");
    RecordingLayer* panel = new RecordingLayer(&log, "panel", TRUE);
    RecordingLayer* c = new RecordingLayer(&log, "c");

    // Creation order sets stacking: a later sibling sits above an earlier one, so b lies above a.
    Tree()
    {
        root.Create(CRect(0, 0, 300, 200), nullptr, 0);
        a->Create(CRect(10, 10, 60, 40), &root, 1);
        b->Create(CRect(40, 20, 90, 50), &root, 2);
        panel->Create(CRect(100, 0, 200, 100), &root, 3);
        c->Create(CRect(10, 10, 30, 30), panel, 4);
    }
    // Frees a, b, panel and c; the root itself dies with the struct.
    ~Tree() { root.DestroyChildren(); }
};

TEST(LayerTree, ClickGoesOnlyToTheTopmostHitChild)
{
    Tree t;
    // (50,30) lies in a (10..60, 10..40) and in b (40..90, 20..50); b is topmost and gets (50-40,
    // 30-20) = (10,10).
    t.root.OnLButtonDown(0, CPoint(50, 30));  // a and b overlap here
    EXPECT_EQ(t.log, (Log{"root:down@50,30", "b:down@10,10"}));
    t.log.clear();
    // Panel-local (115-100, 15-0) = (15,15), then c-local (15-10, 15-10) = (5,5).
    t.root.OnLButtonUp(0, CPoint(115, 15));  // into the panel, then c
    EXPECT_EQ(t.log, (Log{"root:up@115,15", "panel:up@15,15", "c:up@5,5"}));
    t.log.clear();
    t.root.OnRButtonDown(0, CPoint(5, 5));  // nothing there
    EXPECT_EQ(t.log, (Log{"root:rdown@5,5"}));
}

TEST(LayerTree, BaseMouseMoveReachesEveryHitChildAndLeavesTheOthers)
{
    Tree t;
    t.root.OnMouseMove(0, CPoint(50, 30));
    EXPECT_TRUE(t.a->IsHovered());
    EXPECT_TRUE(t.b->IsHovered());
    // Containers always get the move, whether hit or not.
    EXPECT_EQ(t.log, (Log{"root:move@50,30", "panel:move@-50,30", "b:move@10,10", "a:move@40,20"}));
    t.log.clear();
    t.root.OnMouseMove(0, CPoint(20, 15));  // only a
    // x = 20 lies outside b (40..90), so b, hovered before, gets its leave.
    EXPECT_EQ(t.log, (Log{"root:move@20,15", "panel:move@-80,15", "b:leave", "a:move@10,5"}));
    EXPECT_FALSE(t.b->IsHovered());
}

TEST(LayerTree, DisabledParentBlocksInputButNotDrawingOrPointSearch)
{
    Tree t;
    t.panel->SetEnabledFlag(FALSE);
    EXPECT_TRUE(t.c->IsEnabled(FALSE));
    // Only the second form takes the disabled panel into account.
    EXPECT_FALSE(t.c->IsEnabled(TRUE));
    t.root.OnLButtonDown(0, CPoint(115, 15));
    t.root.OnMouseMove(0, CPoint(115, 15));
    t.root.OnKeyDown('A', 1, 0);
    for (const auto& entry : t.log)
        EXPECT_EQ(entry.rfind("c:", 0), std::string::npos) << entry;
    EXPECT_EQ(t.root.LayerFromPoint(CPoint(115, 15)), t.c);

    auto canvas = MakeCanvas(300, 200);
    Gdiplus::Graphics g(canvas.get());
    HDC hdc = g.GetHDC();
    CDC* dc = CDC::FromHandle(hdc);
    t.root.Draw(dc, nullptr);
    // The HDC is released before the canvas is read; the drawing still reaches c under the
    // disabled panel.
    g.ReleaseHDC(hdc);
    EXPECT_EQ(t.c->drawCount, 1);
}

TEST(LayerTree, HiddenLayerIsNeitherDrawnNorHit)
{
    Tree t;
    // Hiding the panel also hides c from input, from the point search and from drawing.
    t.panel->SetVisible(FALSE, FALSE);
    t.root.OnLButtonDown(0, CPoint(115, 15));
    EXPECT_EQ(t.log, (Log{"root:down@115,15"}));
    EXPECT_EQ(t.root.LayerFromPoint(CPoint(115, 15)), nullptr);
    EXPECT_FALSE(t.root.HitTestChildren(CPoint(115, 15), FALSE));

    auto canvas = MakeCanvas(300, 200);
    Gdiplus::Graphics g(canvas.get());
    HDC hdc = g.GetHDC();
    t.root.Draw(CDC::FromHandle(hdc), nullptr);
    g.ReleaseHDC(hdc);
    EXPECT_EQ(t.panel->drawCount, 0);
    EXPECT_EQ(t.c->drawCount, 0);
    EXPECT_EQ(t.a->drawCount, 1);
}

TEST(LayerTree, DrawPlacesChildrenAndSkipsThoseOutsideTheClip)
{
    Tree t;
    auto canvas = MakeCanvas(300, 200);
    {
        Gdiplus::Graphics g(canvas.get());
        HDC hdc = g.GetHDC();
        CDC* dc = CDC::FromHandle(hdc);
        // a (10..60) overlaps the clip; b starts at x = 40 and c sits at x = 110, both outside it.
        const CRect clip(0, 0, 35, 35);  // touches a only
        t.root.Draw(dc, &clip);
        EXPECT_EQ(t.a->drawCount, 1);
        EXPECT_EQ(t.b->drawCount, 0);
        EXPECT_EQ(t.c->drawCount, 0);
        EXPECT_EQ(t.a->lastOrigin, CPoint(10, 10));
        // Drawing the nested leaf alone puts it at its place in the host.
        t.c->DrawAt(dc);
        // Panel (100,0) plus c (10,10) gives (110,10); the DC's origin is put back afterwards.
        EXPECT_EQ(t.c->lastOrigin, CPoint(110, 10));
        EXPECT_EQ(dc->GetViewportOrg(), CPoint(0, 0));
        t.root.Draw(dc, nullptr);
        EXPECT_EQ(t.c->lastOrigin, CPoint(110, 10));
        g.ReleaseHDC(hdc);
    }
    EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 115, 15), kRed, 0));
    // (105,5) is inside the panel but outside c, and a container paints nothing, so the pixel
    // stays transparent.
    EXPECT_EQ(PixelAt(canvas.get(), 105, 5), kClear);
}

TEST(LayerTree, WheelGoesToTheTopmostChildThatTakesIt)
{
    Tree t;
    t.a->acceptWheel = TRUE;
    // The wheel reaches a although the point is far from it: b and panel decline, and a accepts.
    EXPECT_TRUE(t.root.OnMouseWheel(0, 120, CPoint(290, 190)));  // far from a
    EXPECT_EQ(t.log, (Log{"a:wheel"}));
    t.root.SetEnabledFlag(FALSE);
    EXPECT_FALSE(t.root.OnMouseWheel(0, 120, CPoint(0, 0)));
}

TEST(LayerTree, KeysAndLeavesReachEnabledVisibleChildrenTopFirst)
{
    Tree t;
    t.b->SetVisible(FALSE, FALSE);
    t.root.OnKeyDown(13, 1, 0);
    // b is hidden and skipped; the panel's children come before a, which sits lower.
    EXPECT_EQ(t.log, (Log{"root:key13", "panel:key13", "c:key13", "a:key13"}));
    t.log.clear();
    // The message filter goes the same way and swallows nothing.
    MSG message{nullptr, WM_CHAR, 'x', 0, 0, {0, 0}};
    EXPECT_FALSE(t.root.PreTranslateMessage(&message));
    // 258 is WM_CHAR; FALSE means no layer consumed the message.
    EXPECT_EQ(t.log, (Log{"root:filter258", "panel:filter258", "c:filter258", "a:filter258"}));
    t.log.clear();
    t.a->SetHovered(TRUE);
    t.root.MouseLeaveChildren();
    EXPECT_EQ(t.log, (Log{"a:leave"}));
    t.log.clear();
    t.c->SetHovered(TRUE);
    t.root.ClearHover();
    EXPECT_FALSE(t.c->IsHovered());
    EXPECT_EQ(t.log, (Log{"a:leave", "panel:leave", "c:leave"}));
}

TEST(LayerTree, InvalidationClimbsWithOffsets)
{
    Tree t;
    t.c->Invalidate(FALSE);
    ASSERT_EQ(t.root.invalidations.size(), 1u);
    // c (10,10,30,30) in the panel at (100,0) reaches the root as (110,10,130,30).
    EXPECT_EQ(t.root.invalidations[0], CRect(110, 10, 130, 30));
    EXPECT_FALSE(t.root.lastErase);
    t.a->MoveWindow(CRect(0, 0, 5, 5), TRUE);
    EXPECT_EQ(t.root.invalidations.back(), CRect(0, 0, 5, 5));
    EXPECT_TRUE(t.root.lastErase);
    // SetPosition moves the corner, keeps the size and repaints nothing.
    const size_t moved = t.root.invalidations.size();
    t.b->SetPosition(100, 5);
    CRect rect;
    t.b->GetWindowRect(&rect);
    // b keeps its 50x30 size: (100,5) to (150,35).
    EXPECT_EQ(rect, CRect(100, 5, 150, 35));
    EXPECT_EQ(t.b->GetPosition(), CPoint(100, 5));
    EXPECT_EQ(t.root.invalidations.size(), moved);

    // Visibility: unchanged value does not repaint; any command but SW_SHOW hides.
    const size_t before = t.root.invalidations.size();
    t.a->SetVisible(TRUE, TRUE);
    EXPECT_EQ(t.root.invalidations.size(), before);
    t.a->ShowWindow(SW_SHOWNORMAL);
    EXPECT_FALSE(t.a->IsVisible());
    // Hiding an already visible layer is a change, so it repaints once.
    EXPECT_EQ(t.root.invalidations.size(), before + 1);
    t.a->ShowWindow(SW_SHOW);
    EXPECT_TRUE(t.a->IsVisible());
}

TEST(LayerTree, ARunningAnimationRepaintsItsAnimationRectangle)
{
    Tree t;
    // Only whether an animation runs matters to the layer; it never calls the animation.
    auto* running = reinterpret_cast<CItemAnimation*>(&t);
    Gdiplus::Matrix turned;
    t.a->SetAnimationRect(CRect(0, 0, 120, 90));
    t.a->SetAnimation(running);
    t.a->Invalidate(FALSE);  // neither transform nor opacity: its own rectangle
    EXPECT_EQ(t.root.invalidations.back(), CRect(10, 10, 60, 40));
    t.a->SetAnimationOpacity(40);
    t.a->Invalidate(FALSE);
    // A nonzero opacity switches to the animation rectangle.
    EXPECT_EQ(t.root.invalidations.back(), CRect(0, 0, 120, 90));
    t.a->SetAnimationOpacity(0);
    t.a->SetAnimationTransform(&turned);
    t.a->Invalidate(FALSE);
    EXPECT_EQ(t.root.invalidations.back(), CRect(0, 0, 120, 90));
    t.a->SetAnimation(nullptr);  // ended: the transform left behind plays no part
    t.a->Invalidate(FALSE);
    EXPECT_EQ(t.root.invalidations.back(), CRect(10, 10, 60, 40));
    // Clears the pointer to the local matrix before it goes out of scope.
    t.a->SetAnimationTransform(nullptr);
}

TEST(LayerTree, OperationsWithoutHostDoNothing)
{
    Log log;
    RecordingLayer parent(&log, "p", TRUE);
    auto* child = new RecordingLayer(&log, "x");
    // A root without host; every call below needs a host and does nothing.
    parent.Create(CRect(0, 0, 10, 10), nullptr, 0);
    child->Create(CRect(1, 1, 5, 5), &parent, 1);
    EXPECT_EQ(child->GetHostLayer(), nullptr);
    EXPECT_EQ(child->GetHostWnd(), nullptr);
    EXPECT_EQ(child->GetDC(), nullptr);
    EXPECT_FALSE(child->PostMessage(WM_NULL));
    child->SetFocus();
    child->SetCapture();
    child->Update(child);
    child->ReleaseDC(nullptr);
    EXPECT_EQ(parent.GetFocusLayer(), nullptr);
    CRect inHost(-1, -1, -1, -1);
    parent.GetRectInHost(&inHost);  // neither host nor parent: untouched
    EXPECT_EQ(inHost, CRect(-1, -1, -1, -1));
    // Frees the child; parent lives on the stack.
    parent.DestroyChildren();
}

TEST(LayerTree, ChildListOperations)
{
    Tree t;
    EXPECT_EQ(t.root.GetChild(-1), nullptr);
    // Three children take the indexes 0..2; anything outside gives null.
    EXPECT_EQ(t.root.GetChild(3), nullptr);
    EXPECT_EQ(t.root.GetFirstChild(), t.a);
    EXPECT_EQ(t.a->GetNextSibling(), t.b);
    EXPECT_EQ(t.panel->GetNextSibling(), nullptr);
    // c belongs to the panel, not to the root.
    EXPECT_EQ(t.root.GetNextChild(t.c), nullptr);  // not a child
    EXPECT_TRUE(t.root.IsDescendant(t.c));
    EXPECT_FALSE(t.a->IsDescendant(t.c));
    t.root.MoveChildToBottom(t.panel);
    // The panel becomes the first and lowest child; the order is now panel, a, b.
    EXPECT_EQ(t.root.GetFirstChild(), t.panel);
    t.root.RemoveChild(t.b);
    EXPECT_EQ(t.root.GetChildCount(), 2);
    // RemoveChild did not delete b; adding it again appends it at index 2 and sets its parent
    // again.
    t.root.AddChild(t.b);
    EXPECT_EQ(t.root.GetChild(2), t.b);
    EXPECT_EQ(t.b->GetParent(), &t.root);

    t.c->stepRepaint = TRUE;
    t.a->stepRepaint = TRUE;
    std::vector<CLayerWnd*> steps;
    t.root.CollectStepRepaint(steps);
    // c comes first because the panel now leads the child list, and the walk enters it before a.
    EXPECT_EQ(steps, (std::vector<CLayerWnd*>{t.c, t.a}));

    EXPECT_TRUE(t.root.HitTestChildren(CPoint(115, 15), FALSE));   // c inside the panel
    EXPECT_FALSE(t.root.HitTestChildren(CPoint(150, 80), FALSE));  // panel, but no child of it
    // With FALSE only a child of the container counts as a hit; with TRUE the container itself
    // does.
    EXPECT_TRUE(t.root.HitTestChildren(CPoint(150, 80), TRUE));    // the panel itself
}

TEST(LayerTree, LayerRegistryTracksLifetime)
{
    auto* layer = new CLayerWnd;
    EXPECT_TRUE(CLayerWnd::IsLiveLayer(layer));
    delete layer;
    // Construction registers a layer and destruction removes it; null is never live.
    EXPECT_FALSE(CLayerWnd::IsLiveLayer(layer));
    EXPECT_FALSE(CLayerWnd::IsLiveLayer(nullptr));
}

// A leaf that deletes another leaf when the pointer reaches it.
class DeletingLayer : public RecordingLayer {
public:
    using RecordingLayer::RecordingLayer;
    // Not owned; cleared once deleted, so a second move deletes nothing.
    CLayerWnd* victim = nullptr;
    void OnMouseMove(UINT f, CPoint p) override
    {
        RecordingLayer::OnMouseMove(f, p);
        // Deleting the victim takes it out of its parent, as the child count below shows.
        delete victim;
        victim = nullptr;
    }
};

TEST(LayerTree, MoveDispatchSurvivesALayerDeletedOnTheWay)
{
    Log log;
    RecordingLayer root(&log, "root", TRUE);
    root.Create(CRect(0, 0, 100, 100), nullptr, 0);
    auto* below = new RecordingLayer(&log, "below");
    below->Create(CRect(0, 0, 50, 50), &root, 1);
    auto* top = new DeletingLayer(&log, "top");
    top->Create(CRect(0, 0, 50, 50), &root, 2);
    top->victim = below;
    // top lies above below and both are hit; top deletes below before dispatch gets to it.
    root.OnMouseMove(0, CPoint(10, 10));
    // below never appears: dispatch skipped the deleted layer instead of calling into it.
    EXPECT_EQ(log, (Log{"root:move@10,10", "top:move@10,10"}));
    EXPECT_EQ(root.GetChildCount(), 1);
    root.DestroyChildren();
}

}  // namespace
