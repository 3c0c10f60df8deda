/*
 * Implements the fading banner, a child window whose surface shown_ holds the pixels that WM_PAINT
 * copies out. Start shows the first line and arms the line timer. Each line tick takes the next
 * line from the sequence, sets from_ and to_ and arms the fade timer. Each fade tick blends from_
 * toward to_ by elapsed time until the weight reaches 256. Pictures of lines without variable text
 * are cached by text, style and alignment, and a DPI change rebuilds the surface, the background
 * and the cache. SystemLabelText is the default source of the label texts.
 */
#include "AAFadeText.h"

#include <stdexcept>

#include "platform/win/system.h"
#include "platform/win/text.h"

namespace aafont {
namespace {

constexpr wchar_t kClassName[] = L"QuarvelAAFadeText";

// The size is given in bytes, as RegGetValueW expects. Any failure, including a missing value or
// one longer than the buffer, gives an empty text.
std::wstring RegistryText(const wchar_t* name) {
  wchar_t buf[256];
  DWORD size = sizeof(buf);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                   RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
    return {};
  }
  return buf;
}

// The program's file name without folder and extension.
std::wstring ProgramName() {
  std::wstring p = win::ProgramPath();
  const std::size_t slash = p.find_last_of(L"\\/");
  if (slash != std::wstring::npos) p.erase(0, slash + 1);
  // The dot is searched only after the folder has been cut, so a dot in a folder name is never
  // taken. For example, C:\Apps\banner.exe gives banner.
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
      // An empty registered owner falls back to the logged-on user's name. Here n is the buffer
      // size in characters, and if that call fails too the result is empty.
      if (owner.empty()) {
        DWORD n = 256;
        if (GetUserNameW(buf, &n)) owner = buf;
      }
      return win::WideToUtf8(owner);
    }
    case LabelKind::RegOrganization: return win::WideToUtf8(RegistryText(L"RegisteredOrganization"));
    // A non-empty title passed in wins over the program's file name.
    case LabelKind::AppTitle: return applicationTitle.empty() ? win::WideToUtf8(ProgramName()) : applicationTitle;
    case LabelKind::Date:
      // A formatting failure gives an empty text rather than whatever is in the buffer.
      return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, 256) ? win::WideToUtf8(buf) : "";
    case LabelKind::Time:
      return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, 256) ? win::WideToUtf8(buf) : "";
    default: return {};
  }
}

TAAFadeText::TAAFadeText(HWND parent, FadeTextSettings settings)
    : settings_(std::move(settings)), sequence_(settings_), dpi_(win::DpiOf(parent)) {
  clock_ = [] { return static_cast<std::int64_t>(GetTickCount64()); };
  texts_ = [](LabelKind k) { return SystemLabelText(k, std::string()); };
  // Settings are at 96 DPI and are scaled to the parent's DPI. The surface starts as a copy of the
  // plain background, so paints before Start show the background.
  const int width = dpi_.Scale(settings_.width), height = dpi_.Scale(settings_.height);
  shown_.emplace(width, height);
  background_ = std::make_shared<const Picture>(shown_->Width(), shown_->Height(), settings_.background);
  CopyPicture(*background_, *shown_);
  win::RegisterWindowClass({.Name = kClassName, .Procedure = &win::ObjectWindowProc<TAAFadeText>});
  // The last argument of CreateWindowExW hands this object to the window's creation message.
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, dpi_.Scale(settings_.left),
                          dpi_.Scale(settings_.top), width, height, parent, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("cannot create the banner's window");
}

TAAFadeText::~TAAFadeText() {
  if (hwnd_) DestroyWindow(hwnd_);
}

std::int64_t TAAFadeText::Now() const { return clock_(); }

void TAAFadeText::Start() {
  // Only the first call counts, and nothing happens once the window is gone. An inactive banner,
  // or one without lines, keeps its background.
  if (started_ || !hwnd_) return;
  started_ = true;
  if (!settings_.active || settings_.lines.empty()) return;
  NextLine();
  // The first line starts fading at once. From then on, the line timer brings a line every
  // lineDelayMs, at least 1 ms.
  SetTimer(hwnd_, kLineTimer, static_cast<UINT>(std::max(1, settings_.lineDelayMs)), nullptr);
}

std::shared_ptr<const Picture> TAAFadeText::PictureOf(const PreparedLine& line) {
  // A line without a style gets the largest size_t in the key, which no real style index reaches.
  const std::size_t style = line.state.style.value_or(static_cast<std::size_t>(-1));
  const auto key = std::make_tuple(line.text, style, static_cast<int>(line.state.alignment));
  // Lines with variable text are rendered afresh each time and are never stored in the cache.
  if (!line.usesVariableText) {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  const FontStyle& font = line.state.style ? settings_.styles[*line.state.style].style : settings_.font;
  auto pic = std::make_shared<const Picture>(RenderText(line.text, font, line.state.alignment, settings_.layout,
                                                        shown_->Width(), shown_->Height(), settings_.background,
                                                        dpi_));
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
    // When a fade is cut short by the next line, the half-blended screen is snapshotted so the new
    // fade starts without a jump. The snapshot needs its own picture because the next blend
    // overwrites shown_.
    auto now = std::make_shared<Picture>(shown_->Width(), shown_->Height(), 0);
    std::copy(shown_->Bits(), shown_->Bits() + shown_->Count(), now->pixels.begin());
    from_ = std::move(now);
  } else {
    // When no fade is running, the screen shows to_, or the background before the first line.
    from_ = to_ ? to_ : background_;
  }
  to_ = PictureOf(step->line);
  line_ = step->line;
  currentLine_ = step->lineIndex;
  // The weight comes from the time since this point rather than from the tick count, so late timer
  // messages do not slow the fade.
  fadeStart_ = Now();
  fading_ = true;
  SetTimer(hwnd_, kFadeTimer, static_cast<UINT>(std::max(1, settings_.fadeStepMs)), nullptr);
}

void TAAFadeText::FadeStep() {
  if (!fading_) {
    KillTimer(hwnd_, kFadeTimer);
    return;
  }
  // Blend treats weight 0 as all from_ and 256 as all to_, with values in between clamped and
  // mixed by elapsed milliseconds against fadeDelayMs.
  const int weight = FadeWeight(Now() - fadeStart_, settings_.fadeDelayMs);
  Blend(from_->pixels.data(), to_->pixels.data(), weight, shown_->Bits(), shown_->Count());
  if (weight >= 256) {
    fading_ = false;
    KillTimer(hwnd_, kFadeTimer);  // nothing to do until the next line
  }
  // A step is shown at once, not whenever the queue gets round to painting.
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateWindow(hwnd_);
}

void TAAFadeText::ChangeDpi(win::Dpi dpi) {
  if (dpi == dpi_ || !hwnd_) return;
  dpi_ = dpi;
  const int width = dpi_.Scale(settings_.width), height = dpi_.Scale(settings_.height);
  SetWindowPos(hwnd_, nullptr, dpi_.Scale(settings_.left), dpi_.Scale(settings_.top), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // emplace replaces the surface with one of the new size. The old pixels are lost, which is why
  // the picture is copied in again below.
  shown_.emplace(width, height);
  background_ = std::make_shared<const Picture>(width, height, settings_.background);
  // Cached pictures were drawn at the old DPI and size, so they cannot be reused.
  cache_.clear();
  // The current line is re-rendered and shown at once without a fade. Before the first line, the
  // background is shown.
  to_ = line_ ? PictureOf(*line_) : nullptr;
  from_ = to_ ? to_ : background_;
  fading_ = false;
  KillTimer(hwnd_, kFadeTimer);
  CopyPicture(*from_, *shown_);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT TAAFadeText::OnMessage(const win::Message& m) {
  const WPARAM wp = m.WParam;
  switch (m.Id) {
    case WM_PAINT: {
      const win::PaintDc paint(m.Window);
      const RECT& r = paint.Area();
      // Only the area that needs painting is copied from the surface's DC.
      BitBlt(paint.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, shown_->Dc(), r.left, r.top, SRCCOPY);
      return 0;
    }
    case WM_PRINTCLIENT:
      BitBlt(reinterpret_cast<HDC>(wp), 0, 0, shown_->Width(), shown_->Height(), shown_->Dc(), 0, 0, SRCCOPY);
      return 0;
    case win::kDpiChangedAfterParent: ChangeDpi(win::DpiOf(m.Window)); return 0;
    case WM_ERASEBKGND: return 1;  // the picture covers everything
    case WM_NCHITTEST: return HTTRANSPARENT;  // clicks belong to the window beneath
    case WM_TIMER:
      if (wp == kFadeTimer) FadeStep();
      else if (wp == kLineTimer) NextLine();
      return 0;
    case WM_NCDESTROY:
      hwnd_ = nullptr;  // destroyed with its parent: nothing left to destroy
      return DefWindowProcW(m.Window, m.Id, m.WParam, m.LParam);
    default: return DefWindowProcW(m.Window, m.Id, m.WParam, m.LParam);
  }
}

}  // namespace aafont
