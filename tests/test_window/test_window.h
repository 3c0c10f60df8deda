// A plain top-level window for the tests of the banner, the label and the
// skin to put components in, and helpers to look at pictures.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "aa_render.h"

namespace bannertest {

// A top-level window of the size of the program's window, with a window
// procedure the test can extend; destroyed with the object.
class TestWindow {
 public:
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

  explicit TestWindow(const wchar_t* caption = L"Banner test", DWORD style = WS_OVERLAPPEDWINDOW,
                      Handler handler = nullptr)
      : handler_(std::move(handler)) {
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &TestWindow::Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = L"QuarvelBannerTestWindow";
      return RegisterClassExW(&wc);
    }();
    (void)atom;
    hwnd_ = CreateWindowExW(0, L"QuarvelBannerTestWindow", caption, style, 362, 228, 426, 369, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  }
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Handle() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->handler_ && self->handler_(hwnd, msg, wp, lp, result)) return result;
    if (msg == WM_NCDESTROY && self) self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  HWND hwnd_ = nullptr;
  Handler handler_;
};

// Runs the thread's message loop for about the given time.
inline void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

inline int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(std::uint32_t p) { return p & 0xFF; }

// The smallest rectangle holding every pixel that differs from the
// background; empty when there is none.
inline RECT InkBounds(const std::uint32_t* px, int w, int h, std::uint32_t background) {
  RECT r{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF) == background) continue;
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
  }
  if (r.right <= r.left) r = RECT{0, 0, 0, 0};
  return r;
}

// Captures what a window's client area shows, through WM_PRINTCLIENT.
inline aafont::Picture PrintClient(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  win::Surface s(rc.right, rc.bottom);
  SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s.Dc()), PRF_CLIENT | PRF_ERASEBKGND);
  GdiFlush();
  aafont::Picture p(rc.right, rc.bottom, 0);
  std::copy(s.Bits(), s.Bits() + s.Count(), p.pixels.begin());
  for (auto& px : p.pixels) px &= 0xFFFFFF;
  return p;
}

}  // namespace bannertest
