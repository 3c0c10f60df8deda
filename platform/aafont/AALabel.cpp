#include "AALabel.h"

#include <stdexcept>

namespace aafont {
namespace {

constexpr wchar_t kClassName[] = L"QuarvelAALabel";

void RegisterOnce(WNDPROC proc) {
  static const ATOM atom = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (!atom) throw std::runtime_error("cannot register the label's window class");
}

Rgb ToRgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

Rgb BackgroundVia(HWND label, HDC dc) {
  const HWND parent = GetParent(label);
  if (parent) {
    const int saved = SaveDC(dc);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
    RestoreDC(dc, saved);
    LOGBRUSH lb{};
    if (brush && GetObjectW(brush, sizeof(lb), &lb) == sizeof(lb) && lb.lbStyle == BS_SOLID) {
      return ToRgb(lb.lbColor);
    }
  }
  return ToRgb(GetSysColor(COLOR_BTNFACE));
}

}  // namespace

TAALabel::TAALabel(HWND parent, LabelSettings settings) : settings_(std::move(settings)) {
  RegisterOnce(&TAALabel::WindowProc);
  hwnd_ = CreateWindowExW(0, kClassName, Widen(settings_.caption).c_str(), WS_CHILD | WS_VISIBLE, settings_.left,
                          settings_.top, settings_.width, settings_.height, parent, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("cannot create the label's window");
}

TAALabel::~TAALabel() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void TAALabel::SetCaption(std::string utf8) {
  settings_.caption = std::move(utf8);
  picture_.reset();
  if (hwnd_) {
    SetWindowTextW(hwnd_, Widen(settings_.caption).c_str());
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

Rgb TAALabel::BackgroundColour() const {
  HDC dc = GetDC(hwnd_);
  const Rgb c = BackgroundVia(hwnd_, dc);
  ReleaseDC(hwnd_, dc);
  return c;
}

void TAALabel::Paint(HDC dc) {
  const Rgb bg = BackgroundVia(hwnd_, dc);
  if (!picture_ || pictureBackground_ != bg) {
    picture_ = std::make_unique<Picture>(RenderText(settings_.caption, settings_.font, settings_.alignment,
                                                    settings_.layout, std::max(1, settings_.width),
                                                    std::max(1, settings_.height), bg));
    pictureBackground_ = bg;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = picture_->width;
  bi.bmiHeader.biHeight = -picture_->height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, picture_->width, picture_->height, 0, 0, 0, picture_->height,
                    picture_->pixels.data(), &bi, DIB_RGB_COLORS);
}

LRESULT CALLBACK TAALabel::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TAALabel*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<TAALabel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->OnMessage(msg, wp, lp);
}

LRESULT TAALabel::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wp)); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_NCDESTROY: {
      const HWND hwnd = hwnd_;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    default: return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

}  // namespace aafont
