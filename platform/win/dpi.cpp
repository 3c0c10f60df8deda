/*
 * Every DPI question goes through one table of optional user32 functions, built once on first use.
 * Each metric call uses the per-DPI function when the table has it. Otherwise it asks the system
 * for the value at the screen's DPI and rescales it with Dpi::ScaleFrom. The layout DPI of a
 * top-level window is stored as a window property on that root window, so DpiOf called on any
 * child reaches it through GetAncestor. Until SetLayoutDpi has run, DpiOf answers with the
 * system's DPI.
 */
#include "platform/win/dpi.h"

#include <cstdint>

#include "platform/win/handles.h"

namespace win {
namespace {

constexpr wchar_t kDpiProperty[] = L"Quarvel.Dpi";

// The functions of user32 that take a DPI (Windows 10 1607 and later),
// looked up once: null on older systems.
struct DpiFunctions {
  UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
  int(WINAPI* GetSystemMetricsForDpi)(int, UINT) = nullptr;
  BOOL(WINAPI* SystemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;

  DpiFunctions() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    // Without the module, every pointer keeps its null default, and each caller takes its scaling
    // path.
    if (!user32) return;
    Find(user32, "GetDpiForWindow", GetDpiForWindow);
    Find(user32, "GetSystemMetricsForDpi", GetSystemMetricsForDpi);
    Find(user32, "SystemParametersInfoForDpi", SystemParametersInfoForDpi);
    Find(user32, "AdjustWindowRectExForDpi", AdjustWindowRectExForDpi);
  }

  template <class F>
  static void Find(HMODULE module, const char* name, F& function) {
    // Going through void* converts the generic pointer from GetProcAddress to the exact signature
    // F; a missing export stays null.
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

const DpiFunctions& Functions() {
  // A function-local static: the lookups run once, on first use, and the language makes that
  // initialisation thread-safe.
  static const DpiFunctions functions;
  return functions;
}

}  // namespace

Dpi DpiOf(HWND hwnd) {
  // GA_ROOT gives the top-level window, which is where SetLayoutDpi stores the property; a null
  // hwnd skips straight to the system's answer.
  const HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  if (root) {
    // The DPI is stored as the handle value itself, and a missing property reads as 0, so only a
    // value above 0 counts as a recorded layout DPI.
    if (const auto laidOut = reinterpret_cast<std::intptr_t>(GetPropW(root, kDpiProperty)); laidOut > 0)
      return Dpi(static_cast<int>(laidOut));
  }
  return SystemDpiOf(hwnd);
}

void SetLayoutDpi(HWND topLevel, Dpi dpi) {
  SetPropW(topLevel, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(dpi.Value())));
}

void RemoveLayoutDpi(HWND topLevel) { RemovePropW(topLevel, kDpiProperty); }

Dpi SystemDpiOf(HWND hwnd) {
  if (hwnd && Functions().GetDpiForWindow) {
    if (const UINT dpi = Functions().GetDpiForWindow(hwnd); dpi > 0) return Dpi(static_cast<int>(dpi));
  }
  return ScreenDpi();
}

Dpi ScreenDpi() {
  const WindowDc screen(nullptr);
  return Dpi(screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : Dpi::kDesign);
}

int SystemMetric(int index, Dpi dpi) {
  if (Functions().GetSystemMetricsForDpi) return Functions().GetSystemMetricsForDpi(index, dpi.Value());
  // Example: a metric of 17 pixels at a 96-DPI screen is asked for at 144 DPI: 17 × 144 / 96 =
  // 25.5, which rounds away from zero to 26.
  return dpi.ScaleFrom(GetSystemMetrics(index), ScreenDpi());
}

NONCLIENTMETRICSW NonClientMetrics(Dpi dpi) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (Functions().SystemParametersInfoForDpi &&
      Functions().SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, dpi.Value()))
    return ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  const Dpi screen = ScreenDpi();
  // Only the five font heights are rescaled. A negative lfHeight (a character height) rounds away
  // from zero the same way: -12 at 96 DPI becomes -18 at 144.
  for (LOGFONTW* font : {&ncm.lfCaptionFont, &ncm.lfSmCaptionFont, &ncm.lfMenuFont, &ncm.lfStatusFont,
                         &ncm.lfMessageFont})
    font->lfHeight = dpi.ScaleFrom(font->lfHeight, screen);
  return ncm;
}

RECT FrameInsets(DWORD style, DWORD exStyle, Dpi dpi) {
  RECT r{0, 0, 0, 0};
  if (Functions().AdjustWindowRectExForDpi) {
    Functions().AdjustWindowRectExForDpi(&r, style, FALSE, exStyle, dpi.Value());
    // The rectangle grows outward from an empty one, so left and top come back negative; negating
    // them gives every inset as a positive distance.
    return RECT{-r.left, -r.top, r.right, r.bottom};
  }
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const Dpi screen = ScreenDpi();
  return RECT{dpi.ScaleFrom(-r.left, screen), dpi.ScaleFrom(-r.top, screen), dpi.ScaleFrom(r.right, screen),
              dpi.ScaleFrom(r.bottom, screen)};
}

}  // namespace win
