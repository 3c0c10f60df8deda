// The program's message boxes as the user sees them: shown by the system
// (MessageBoxW) over the window, in the skin's frame, and read back from the
// screen while they wait for an answer. The window stands in the middle of
// the screen, where the boxes come up, so that a short box lies wholly
// inside it. Run at 96 DPI and, by window_system_dpi, at 144.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "BannerSettings.h"
#include "aa_render.h"
#include "platform/win/handles.h"
#include "platform/win/surface.h"
#include "platform/win/text.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

using aafont::Picture;

// What the screen shows in a rectangle of screen coordinates, read back
// through the screen's DC.
Picture ScreenArea(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  win::Surface surface(w, h);
  {
    const win::WindowDc screen(nullptr);
    BitBlt(surface.Dc(), 0, 0, w, h, screen.get(), r.left, r.top, SRCCOPY);
  }
  GdiFlush();
  Picture p(w, h, 0);
  std::transform(surface.Bits(), surface.Bits() + surface.Count(), p.pixels.begin(),
                 [](std::uint32_t px) { return px & 0xFFFFFF; });
  return p;
}

int Difference(std::uint32_t p, std::uint32_t q) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
  return d;
}

// The part of a picture of the screen area `shot` that a rectangle of screen
// coordinates covers.
Picture Part(const Picture& p, const RECT& shot, const RECT& r) {
  Picture part(r.right - r.left, r.bottom - r.top, 0);
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x)
      part.pixels[static_cast<std::size_t>(y) * part.width + x] = p.At(r.left - shot.left + x, r.top - shot.top + y);
  return part;
}

std::uint32_t MostCommon(const Picture& p) {
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t px : p.pixels) ++counts[px];
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Pixels far from the background: text, borders.
int Ink(const Picture& p, std::uint32_t background) {
  return static_cast<int>(
      std::count_if(p.pixels.begin(), p.pixels.end(), [&](std::uint32_t px) { return Difference(px, background) > 96; }));
}

int Brightness(std::uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3; }

RECT ScreenRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

RECT ClientOnScreen(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A message box as the screen showed it while it waited for an answer.
struct SeenBox {
  HWND hwnd = nullptr;
  bool skinnedFrame = false;
  win::Dpi dpi;
  RECT window{}, client{}, text{}, button{};  // screen coordinates
  std::wstring message;
  Picture shot;  // the whole window
};

HWND MessageText(HWND box) {
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (_wcsicmp(ClassOf(c).c_str(), L"Static") == 0 && !TextOf(c).empty()) return c;
  return nullptr;
}

// The box's client area shows its face, the message's text and the button.
bool LooksDrawn(const SeenBox& b) {
  const std::uint32_t face = MostCommon(Part(b.shot, b.window, b.client));
  return Brightness(face) > 160 && Ink(Part(b.shot, b.window, b.text), face) > 0 &&
         Ink(Part(b.shot, b.window, b.button), face) > 0;
}

// The box that the timer of the thread looks at: the box's own message
// loop dispatches the timer while the box waits, and the timer answers the
// box once it has seen it drawn, or after a while.
struct Watch {
  skin::TSkinData* skin = nullptr;
  HWND owner = nullptr;
  int ticks = 0;
  SeenBox seen;
};
thread_local Watch* watch = nullptr;

constexpr UINT kTickMs = 50;
constexpr int kPatienceTicks = 60;

HWND BoxOwnedBy(HWND owner) {
  struct Search {
    HWND owner, found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (ClassOf(h) != L"#32770" || !IsWindowVisible(h) || GetWindow(h, GW_OWNER) != s->owner) return TRUE;
        s->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void CALLBACK LookAtBox(HWND, UINT, UINT_PTR timer, DWORD) {
  Watch& w = *watch;
  const bool patient = ++w.ticks < kPatienceTicks;
  const HWND box = BoxOwnedBy(w.owner);
  if (!box) {
    if (!patient) KillTimer(nullptr, timer);
    return;
  }
  SeenBox& s = w.seen;
  s.hwnd = box;
  s.skinnedFrame = w.skin->HasSkinnedFrame(box);
  s.dpi = win::DpiOf(box);
  s.window = ScreenRect(box);
  s.client = ClientOnScreen(box);
  const HWND text = MessageText(box);
  const HWND button = GetDlgItem(box, IDOK);
  if (!text || !button) return;
  s.message = TextOf(text);
  s.text = ScreenRect(text);
  s.button = ScreenRect(button);
  s.shot = ScreenArea(s.window);
  if (LooksDrawn(s) || !patient) {
    KillTimer(nullptr, timer);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
}

class MessageBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The system's own message boxes, as the program shows them.
    app_->SetMessageBoxFunction([](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
      return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    });
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(form_->Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork, outer = ScreenRect(form_->Handle());
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    SetWindowPos(form_->Handle(), nullptr, (work.left + work.right - w) / 2, (work.top + work.bottom - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    Pump();
  }

  // Runs `show`, which shows one message box, and returns the box as the
  // screen showed it.
  SeenBox Look(const std::function<void()>& show) {
    Watch w;
    w.skin = form_->SkinData1;
    w.owner = form_->Handle();
    watch = &w;
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, &LookAtBox);
    show();
    KillTimer(nullptr, timer);
    watch = nullptr;
    Pump();
    return w.seen;
  }
};

// Drawn as the user sees it: the skin's title bar above a client area in a
// light face (not black), the message's text in it and the button.
void ExpectDrawn(const SeenBox& b) {
  ASSERT_NE(b.hwnd, nullptr) << "no message box came up";
  ASSERT_FALSE(b.shot.pixels.empty()) << "the box had no message and OK button";
  EXPECT_TRUE(b.skinnedFrame);
  EXPECT_EQ(b.dpi, win::ScreenDpi());  // the skin draws the frame at the screen's DPI
  const skin::Scheme& scheme = SkinData1Settings().scheme;
  const RECT titleBar{b.client.left, b.window.top + b.dpi.Scale(2), b.client.right, b.client.top};
  const std::uint32_t caption = MostCommon(Part(b.shot, b.window, titleBar));
  EXPECT_TRUE(Difference(caption, scheme.captionActive) <= 6 || Difference(caption, scheme.captionInactive) <= 6)
      << std::hex << caption;
  const std::uint32_t face = MostCommon(Part(b.shot, b.window, b.client));
  EXPECT_GT(Brightness(face), 160) << "the client area is dark: " << std::hex << face;
  const Picture text = Part(b.shot, b.window, b.text), button = Part(b.shot, b.window, b.button);
  EXPECT_GT(Ink(text, face), static_cast<int>(text.pixels.size()) / 50) << "no text";
  // A button shows at least its frame.
  EXPECT_GT(Ink(button, face), button.width + button.height) << "no button";
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST_F(MessageBoxTest, ShortAndLongBoxesAreDrawnOverTheWindow) {
  const std::wstring longPath =
      L"D:\\\u6e38\u620f\\PSP \u5149\u76d8\u955c\u50cf\u5907\u4efd\\2024 \u5e74\u6574\u7406\\readme for the "
      L"collection.txt";  // D:\游戏\PSP 光盘镜像备份\2024 年整理\...
  struct Case {
    const char* what;
    std::function<void()> show;
    std::wstring message;  // the start of it
    bool whollyInside;    // a box narrower than the window
  };
  const Case cases[] = {
      {"the error box of a failed handler",
       [&] { app_->HandleException(std::make_exception_ptr(std::runtime_error("Stream write error"))); },
       L"Stream write error.", true},
      {"two files dropped", [&] { Drop({L"D:\\a.iso", L"D:\\b.iso"}); }, L"\u4e00\u6b21\u53ea\u80fd\u62d6\u5165",
       true},
      {"a file of no known kind dropped, with a long path", [&] { Drop({longPath}); },
       L"\u65e0\u6cd5\u8f6c\u6362\u62d6\u5165\u7684\u6587\u4ef6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SeenBox seen = Look(c.show);
    ExpectDrawn(seen);
    EXPECT_EQ(seen.message.substr(0, c.message.size()), c.message) << win::WideToUtf8(seen.message);
    if (c.whollyInside) {
      EXPECT_TRUE(Inside(seen.window, ScreenRect(form_->Handle())));
    }
    EXPECT_FALSE(IsWindow(seen.hwnd)) << "the box is still open";
  }
}

}  // namespace
}  // namespace quarvel::test
