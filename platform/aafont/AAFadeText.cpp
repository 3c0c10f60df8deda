#include "AAFadeText.h"

#include <stdexcept>

namespace aafont {
namespace {

constexpr wchar_t kClassName[] = L"QuarvelAAFadeText";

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
  if (!atom) throw std::runtime_error("cannot register the banner's window class");
}

std::wstring RegistryText(const wchar_t* name) {
  wchar_t buf[256];
  DWORD size = sizeof(buf);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                   RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
    return {};
  }
  return buf;
}

std::wstring ProgramName() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  const std::size_t slash = p.find_last_of(L"\\/");
  if (slash != std::wstring::npos) p.erase(0, slash + 1);
  const std::size_t dot = p.rfind(L'.');
  if (dot != std::wstring::npos) p.erase(dot);
  return p;
}

}  // namespace

std::string SystemLabelText(LabelKind kind, const std::string& applicationTitle) {
  wchar_t buf[256];
  switch (kind) {
    case LabelKind::RegOwner: {
      std::wstring owner = RegistryText(L"RegisteredOwner");
      if (owner.empty()) {
        DWORD n = 256;
        if (GetUserNameW(buf, &n)) owner = buf;
      }
      return Narrow(owner);
    }
    case LabelKind::RegOrganization: return Narrow(RegistryText(L"RegisteredOrganization"));
    case LabelKind::AppTitle: return applicationTitle.empty() ? Narrow(ProgramName()) : applicationTitle;
    case LabelKind::Date:
      return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, 256) ? Narrow(buf) : "";
    case LabelKind::Time:
      return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, 256) ? Narrow(buf) : "";
    default: return {};
  }
}

TAAFadeText::TAAFadeText(HWND parent, FadeTextSettings settings)
    : settings_(std::move(settings)),
      sequence_(settings_),
      shown_(std::max(1, settings_.width), std::max(1, settings_.height)),
      background_(std::make_shared<const Picture>(shown_.Width(), shown_.Height(), settings_.background)) {
  clock_ = [] { return static_cast<std::int64_t>(GetTickCount64()); };
  texts_ = [this](LabelKind k) { return SystemLabelText(k, appTitle_); };
  shown_.CopyFrom(*background_);
  RegisterOnce(&TAAFadeText::WindowProc);
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, settings_.left, settings_.top,
                          settings_.width, settings_.height, parent, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("cannot create the banner's window");
}

TAAFadeText::~TAAFadeText() {
  if (hwnd_) DestroyWindow(hwnd_);
}

std::int64_t TAAFadeText::Now() const { return clock_(); }

void TAAFadeText::Start() {
  if (started_ || !hwnd_) return;
  started_ = true;
  if (!settings_.active || settings_.lines.empty()) return;
  NextLine();
  SetTimer(hwnd_, kLineTimer, static_cast<UINT>(std::max(1, settings_.lineDelayMs)), nullptr);
}

std::shared_ptr<const Picture> TAAFadeText::PictureOf(const PreparedLine& line) {
  const std::size_t style = line.state.style.value_or(static_cast<std::size_t>(-1));
  const auto key = std::make_tuple(line.text, style, static_cast<int>(line.state.alignment));
  if (!line.usesVariableText) {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  const FontStyle& font = line.state.style ? settings_.styles[*line.state.style].style : settings_.font;
  auto pic = std::make_shared<const Picture>(RenderText(line.text, font, line.state.alignment, settings_.layout,
                                                        shown_.Width(), shown_.Height(), settings_.background));
  if (!line.usesVariableText) cache_.emplace(key, pic);
  return pic;
}

void TAAFadeText::NextLine() {
  auto step = sequence_.Next(texts_);
  if (!step) {  // a positive repeat count is used up: the last line stays
    KillTimer(hwnd_, kLineTimer);
    return;
  }
  // The new line fades in over whatever is on the screen now.
  if (fading_) {
    auto now = std::make_shared<Picture>(shown_.Width(), shown_.Height(), 0);
    std::copy(shown_.Bits(), shown_.Bits() + shown_.Count(), now->pixels.begin());
    from_ = std::move(now);
  } else {
    from_ = to_ ? to_ : background_;
  }
  to_ = PictureOf(step->line);
  currentLine_ = step->lineIndex;
  fadeStart_ = Now();
  fading_ = true;
  SetTimer(hwnd_, kFadeTimer, static_cast<UINT>(std::max(1, settings_.fadeStepMs)), nullptr);
}

void TAAFadeText::FadeStep() {
  if (!fading_) {
    KillTimer(hwnd_, kFadeTimer);
    return;
  }
  const int weight = FadeWeight(Now() - fadeStart_, settings_.fadeDelayMs);
  Blend(from_->pixels.data(), to_->pixels.data(), weight, shown_.Bits(), shown_.Count());
  if (weight >= 256) {
    fading_ = false;
    KillTimer(hwnd_, kFadeTimer);  // nothing to do until the next line
  }
  // A step is shown at once, not whenever the queue gets round to painting.
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateWindow(hwnd_);
}

LRESULT CALLBACK TAAFadeText::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TAAFadeText*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<TAAFadeText*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->OnMessage(msg, wp, lp);
}

LRESULT TAAFadeText::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, shown_.Dc(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      BitBlt(reinterpret_cast<HDC>(wp), 0, 0, shown_.Width(), shown_.Height(), shown_.Dc(), 0, 0, SRCCOPY);
      return 0;
    case WM_ERASEBKGND: return 1;  // the picture covers everything
    case WM_NCHITTEST: return HTTRANSPARENT;  // clicks belong to the window beneath
    case WM_TIMER:
      if (wp == kFadeTimer) FadeStep();
      else if (wp == kLineTimer) NextLine();
      return 0;
    case WM_NCDESTROY: {
      const HWND hwnd = hwnd_;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;  // destroyed with its parent: nothing left to destroy
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    default: return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

}  // namespace aafont
