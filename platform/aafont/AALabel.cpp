/*
 * Implements the anti-aliased label, a child window that renders its caption into a picture and
 * copies that picture to the DC on each paint. The background colour is asked from the parent at
 * every paint. The picture is rendered again only when that colour differs from the last one or
 * when SetCaption or ChangeDpi has dropped it.
 */
#include "AALabel.h"

#include <stdexcept>

#include "platform/win/text.h"

namespace aafont {
namespace {

constexpr wchar_t kClassName[] = L"QuarvelAALabel";

// Asks the parent for the brush it colours static controls with, so whoever colours the window
// also colours the label. The DC is saved and restored because the parent's handler may change its
// text colour or mode. Only a solid brush yields a colour; any other brush, a null answer or a
// missing parent gives the button face colour.
Rgb BackgroundVia(HWND label, HDC dc) {
  const HWND parent = GetParent(label);
  if (parent) {
    const int saved = SaveDC(dc);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
    RestoreDC(dc, saved);
    LOGBRUSH lb{};
    if (brush && GetObjectW(brush, sizeof(lb), &lb) == sizeof(lb) && lb.lbStyle == BS_SOLID) {
      return win::FromColorRef(lb.lbColor);
    }
  }
  return win::FromColorRef(GetSysColor(COLOR_BTNFACE));
}

}  // namespace

TAALabel::TAALabel(HWND parent, LabelSettings settings) : settings_(std::move(settings)), dpi_(win::DpiOf(parent)) {
  win::RegisterWindowClass({.Name = kClassName, .Procedure = &win::ObjectWindowProc<TAALabel>});
  // The caption is also set as the window text, and SetCaption keeps the two in step.
  hwnd_ = CreateWindowExW(0, kClassName, win::Utf8ToWide(settings_.caption).c_str(), WS_CHILD | WS_VISIBLE,
                          dpi_.Scale(settings_.left), dpi_.Scale(settings_.top), dpi_.Scale(settings_.width),
                          dpi_.Scale(settings_.height), parent, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("cannot create the label's window");
}

TAALabel::~TAALabel() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void TAALabel::SetCaption(std::string utf8) {
  settings_.caption = std::move(utf8);
  // Dropping the picture makes the next paint render the new caption.
  picture_.reset();
  if (hwnd_) {
    SetWindowTextW(hwnd_, win::Utf8ToWide(settings_.caption).c_str());
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

Rgb TAALabel::BackgroundColour() const {
  return BackgroundVia(hwnd_, win::WindowDc(hwnd_).get());
}

void TAALabel::Paint(HDC dc) {
  const Rgb bg = BackgroundVia(hwnd_, dc);
  if (!picture_ || pictureBackground_ != bg) {
    // Each side is kept to at least one pixel, so a label scaled to zero still gets a picture.
    picture_ = std::make_unique<Picture>(RenderText(settings_.caption, settings_.font, settings_.alignment,
                                                    settings_.layout, std::max(1, dpi_.Scale(settings_.width)),
                                                    std::max(1, dpi_.Scale(settings_.height)), bg, dpi_));
    pictureBackground_ = bg;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = picture_->width;
  // A negative height makes the bitmap top-down, matching the picture, whose first row is the top
  // one.
  bi.bmiHeader.biHeight = -picture_->height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, picture_->width, picture_->height, 0, 0, 0, picture_->height,
                    picture_->pixels.data(), &bi, DIB_RGB_COLORS);
}

void TAALabel::ChangeDpi(win::Dpi dpi) {
  if (dpi == dpi_ || !hwnd_) return;
  dpi_ = dpi;
  SetWindowPos(hwnd_, nullptr, dpi_.Scale(settings_.left), dpi_.Scale(settings_.top), dpi_.Scale(settings_.width),
               dpi_.Scale(settings_.height), SWP_NOZORDER | SWP_NOACTIVATE);
  // The old picture was rendered at the previous DPI, so it is dropped and rebuilt at the next
  // paint.
  picture_.reset();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT TAALabel::OnMessage(const win::Message& m) {
  switch (m.Id) {
    case win::kDpiChangedAfterParent: ChangeDpi(win::DpiOf(m.Window)); return 0;
    case WM_PAINT: Paint(win::PaintDc(m.Window).get()); return 0;
    // The background is asked through the DC that is passed in, the same as in a normal paint.
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(m.WParam)); return 0;
    case WM_ERASEBKGND: return 1;
    // Clicks pass through to the window beneath.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      return DefWindowProcW(m.Window, m.Id, m.WParam, m.LParam);
    default: return DefWindowProcW(m.Window, m.Id, m.WParam, m.LParam);
  }
}

}  // namespace aafont
