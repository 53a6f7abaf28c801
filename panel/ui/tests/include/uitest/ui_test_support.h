#pragma once
// Shared pieces of the toolkit's tests: a GDI+ session for the whole test program,
// fixture images generated in code, pixel checks with a tolerance.
#include <windows.h>
#include <gdiplus.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace uitest {

// A 32-bit ARGB bitmap whose pixels come from fill(x, y).
std::unique_ptr<Gdiplus::Bitmap> MakeBitmap(int width, int height, const std::function<Gdiplus::ARGB(int, int)>& fill);
// A transparent 32-bit ARGB canvas.
std::unique_ptr<Gdiplus::Bitmap> MakeCanvas(int width, int height);

// Saves a bitmap as PNG; TRUE on success.
bool SavePng(Gdiplus::Bitmap* bitmap, const std::wstring& path);
// A fresh folder for fixture files of one test program, below the temporary folder.
std::wstring FixtureFolder();

Gdiplus::ARGB PixelAt(Gdiplus::Bitmap* bitmap, int x, int y);

// Each channel within tolerance.
::testing::AssertionResult ArgbNear(Gdiplus::ARGB actual, Gdiplus::ARGB expected, int tolerance);

constexpr Gdiplus::ARGB kRed = 0xFFFF0000;
constexpr Gdiplus::ARGB kGreen = 0xFF00FF00;
constexpr Gdiplus::ARGB kBlue = 0xFF0000FF;
constexpr Gdiplus::ARGB kYellow = 0xFFFFFF00;
constexpr Gdiplus::ARGB kClear = 0x00000000;

// The bound of a wait for work another thread does or posts: far above any delay that work
// has, even on a machine loaded many times over (a thread there can wait tens of seconds for a
// CPU), and far below a test program's limit; it only ends a broken test. Timer-driven work is
// never waited for: tests step the panel clock (basetest/FakeClock.h).
constexpr DWORD kFailsafeMs = 120000;

// Runs the thread's message loop until pred holds or timeoutMs passes; returns pred(). Only
// for work another thread posts.
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = kFailsafeMs);
// Dispatches the messages already queued for this thread.
void PumpPending();

}  // namespace uitest
