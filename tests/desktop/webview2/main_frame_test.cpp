// The Win32 window "main" on its own, without a web view: its class, its size in
// logical pixels at the window's DPI, the minimum size, a change of monitor scale, and
// the title bar's operations.
#include "desktop/webview2/main_frame.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "desktop/window_config.h"
#include "platform/win32/wine.h"

namespace corvantix::desktop::webview2 {
namespace {

using desktop::kMainWindow;

std::unique_ptr<MainFrame> make_frame(MainFrame::Events events = {}) {
  Result<std::unique_ptr<MainFrame>> frame = MainFrame::create(kMainWindow, std::move(events));
  EXPECT_TRUE(frame) << (frame ? "" : frame.error());
  return frame ? std::move(*frame) : nullptr;
}

SIZE client_size(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// What the window answers the system when it asks how small it may get.
POINT min_track_size(HWND window) {
  MINMAXINFO info{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info.ptMinTrackSize;
}

// The outer size of a decorated window whose client area is `width` x `height`.
SIZE decorated_outer(int width, int height, UINT dpi) {
  RECT r{0, 0, width, height};
  AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

// Top-level windows need a desktop, which Wine has only with a display driver:
// scripts/test.sh runs these tests once more with Wine's null display.
class MainFrameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr && testing::running_under_wine()) {
      GTEST_SKIP() << "Wine without a display driver has no desktop for top-level windows "
                      "(CORVANTIX_WINE_DISPLAY=null gives one)";
    }
    if (probe != nullptr) DestroyWindow(probe);
  }
};

TEST(MainFrame, LogicalPixelsScaleWithTheDpi) {
  struct Case {
    int logical;
    UINT dpi;
    int device;
  } cases[] = {
      {1280, 96, 1280}, {1280, 120, 1600}, {920, 144, 1380}, {1024, 192, 2048}, {760, 168, 1330}};
  for (const Case& c : cases) {
    EXPECT_EQ(scale_for_dpi(c.logical, c.dpi), c.device) << c.logical << " at " << c.dpi;
  }
}

TEST(MainFrame, TheProcessBecomesPerMonitorDpiAware) {
  EXPECT_TRUE(enable_per_monitor_dpi_awareness());
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST_F(MainFrameWindow, OpensHiddenWithItsClassTitleAndLogicalSize) {
  std::unique_ptr<MainFrame> frame = make_frame();
  ASSERT_NE(frame, nullptr);
  HWND window = frame->hwnd();
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_STREQ(name, kMainWindowClass);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"Corvantix");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(frame->decorated());
  EXPECT_EQ(frame->dpi(), GetDpiForWindow(window));

  // The content area is the logical size at the window's DPI, unless the screen is too
  // small for it: the system keeps a new window within what the screen allows.
  const UINT dpi = frame->dpi();
  const SIZE wanted = decorated_outer(scale_for_dpi(kMainWindow.width, dpi),
                                      scale_for_dpi(kMainWindow.height, dpi), dpi);
  const int widest = GetSystemMetrics(SM_CXMAXTRACK);
  const int tallest = GetSystemMetrics(SM_CYMAXTRACK);
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, std::min<int>(wanted.cx, widest));
  EXPECT_EQ(outer.bottom - outer.top, std::min<int>(wanted.cy, tallest));
  const SIZE client = client_size(window);
  if (wanted.cx <= widest && wanted.cy <= tallest) {
    EXPECT_EQ(client.cx, scale_for_dpi(kMainWindow.width, dpi));
    EXPECT_EQ(client.cy, scale_for_dpi(kMainWindow.height, dpi));
  }
  const RECT bounds = frame->content_bounds();
  EXPECT_EQ(bounds.right - bounds.left, client.cx);
  EXPECT_EQ(bounds.bottom - bounds.top, client.cy);
}

TEST_F(MainFrameWindow, TheMinimumSizeIsTheContentsAndFollowsAChangeOfScale) {
  std::unique_ptr<MainFrame> frame = make_frame();
  ASSERT_NE(frame, nullptr);
  HWND window = frame->hwnd();
  const UINT dpi = frame->dpi();
  SIZE least = decorated_outer(scale_for_dpi(1024, dpi), scale_for_dpi(760, dpi), dpi);
  POINT got = min_track_size(window);
  EXPECT_EQ(got.x, least.cx);
  EXPECT_EQ(got.y, least.cy);

  // Moved to a monitor at twice the scale: the minimum doubles, and the system's
  // suggested rectangle is taken (here the new minimum itself, which fits any screen's
  // limits once the minimum has grown with the scale).
  const UINT doubled = dpi * 2;
  least = decorated_outer(scale_for_dpi(1024, doubled), scale_for_dpi(760, doubled), doubled);
  RECT target{10, 20, 10 + least.cx, 20 + least.cy};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(doubled, doubled),
               reinterpret_cast<LPARAM>(&target));
  EXPECT_EQ(frame->dpi(), doubled);
  got = min_track_size(window);
  EXPECT_EQ(got.x, least.cx);
  EXPECT_EQ(got.y, least.cy);
  RECT now{};
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, target.left);
  EXPECT_EQ(now.top, target.top);
  EXPECT_EQ(now.right - now.left, least.cx);
  EXPECT_EQ(now.bottom - now.top, least.cy);
}

TEST_F(MainFrameWindow, WithoutDecorationsTheWholeWindowIsContent) {
  int resized = 0;
  MainFrame::Events events;
  events.resized = [&] { ++resized; };
  std::unique_ptr<MainFrame> frame = make_frame(std::move(events));
  ASSERT_NE(frame, nullptr);
  HWND window = frame->hwnd();
  RECT outer_before{};
  GetWindowRect(window, &outer_before);
  resized = 0;

  frame->set_decorations(false);
  EXPECT_FALSE(frame->decorated());
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_GE(resized, 1);
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, outer_before.right - outer_before.left);
  const SIZE client = client_size(window);
  EXPECT_EQ(client.cx, outer.right - outer.left);
  EXPECT_EQ(client.cy, outer.bottom - outer.top);
  // The minimum is the content's own, with no frame around it.
  const POINT got = min_track_size(window);
  EXPECT_EQ(got.x, scale_for_dpi(1024, frame->dpi()));
  EXPECT_EQ(got.y, scale_for_dpi(760, frame->dpi()));
  // A band at the edges is left to the pointer for resizing.
  const RECT bounds = frame->content_bounds();
  const int band = scale_for_dpi(4, frame->dpi());
  EXPECT_EQ(bounds.left, band);
  EXPECT_EQ(bounds.right, client.cx - band);
  const LRESULT edge =
      SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(outer.left, outer.top + 200));
  EXPECT_EQ(edge, HTLEFT);
  const LRESULT corner =
      SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(outer.right - 1, outer.bottom - 1));
  EXPECT_EQ(corner, HTBOTTOMRIGHT);
  const LRESULT inside =
      SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(outer.left + 100, outer.top + 100));
  EXPECT_EQ(inside, HTCLIENT);

  frame->set_decorations(true);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_EQ(min_track_size(window).x,
            decorated_outer(scale_for_dpi(1024, frame->dpi()), 1, frame->dpi()).cx);
}

TEST_F(MainFrameWindow, MaximizeTogglesAndCloseEndsTheWindowThroughItsMessage) {
  bool destroyed = false;
  MainFrame::Events events;
  events.destroyed = [&] { destroyed = true; };
  std::unique_ptr<MainFrame> frame = make_frame(std::move(events));
  ASSERT_NE(frame, nullptr);
  frame->show();
  EXPECT_FALSE(frame->is_maximized());
  frame->toggle_maximize();
  EXPECT_TRUE(frame->is_maximized());
  frame->toggle_maximize();
  EXPECT_FALSE(frame->is_maximized());

  HWND window = frame->hwnd();
  frame->close();
  // Closing is asked for, not done inside the call: the page's reply goes out first.
  EXPECT_TRUE(IsWindow(window));
  MSG message{};
  while (!destroyed && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(frame->hwnd(), nullptr);
}

}  // namespace
}  // namespace corvantix::desktop::webview2
