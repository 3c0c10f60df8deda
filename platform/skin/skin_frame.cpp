// The skinned frame of a top-level window: borders, title bar with icon,
// caption text and caption buttons, the owner-drawn system menu, rounded top
// corners, and for the program's own windows the face colour. Every length
// is given at 96 DPI and drawn at the window's DPI.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "skin_internal.h"

namespace skin {
namespace {

struct Geometry {
  win::Dpi dpi;
  int width = 0, height = 0;
  RECT client{};  // in window coordinates
  RECT caption{};
  RECT icon{};
  RECT close{}, maximize{}, minimize{};
  bool hasCaption = false, hasClose = false, hasMinMax = false;
};

// Works out the frame's layout from the window and client rectangles. Example at 96 DPI with a
// 23-pixel caption: bh = max(12, 19) = 19 and bw = 28. The buttons then sit at caption.top + 2,
// and the close button's right edge is 2 pixels inside the caption.
Geometry Measure(HWND hwnd) {
  Geometry g;
  g.dpi = win::DpiOf(hwnd);
  const win::Dpi dpi = g.dpi;
  RECT wr, cr;
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  // Mapping with a null target gives screen coordinates. Subtracting the window's origin puts the
  // client rectangle in the same space as the whole-window DC and as ScreenToWindow's results.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  OffsetRect(&cr, -wr.left, -wr.top);
  g.width = wr.right - wr.left;
  g.height = wr.bottom - wr.top;
  g.client = cr;
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  // The client area's left inset is used as the width of every border, the top one included. It is
  // clamped at zero.
  const int border = std::max<LONG>(0, cr.left);
  g.caption = RECT{border, border, g.width - border, cr.top};
  // WS_CAPTION has two bits and both must be set. A window with a menu bar is left to the system,
  // because the band above the client area would then hold the menu as well as the title.
  g.hasCaption =
      (style & WS_CAPTION) == WS_CAPTION && g.caption.bottom - g.caption.top >= dpi.Scale(12) && !GetMenu(hwnd);
  if (!g.hasCaption) return g;
  const int ch = g.caption.bottom - g.caption.top;
  const int bh = std::max(dpi.Scale(12), ch - dpi.Scale(4));
  const int bw = bh * 3 / 2;
  const int top = g.caption.top + (ch - bh) / 2;
  const int gap = dpi.Scale(1);
  // Buttons are laid out from right to left, starting 2 scaled pixels inside the caption, with a
  // 1-pixel gap: close, then maximize, then minimize.
  int right = g.caption.right - dpi.Scale(2);
  g.hasClose = (style & WS_SYSMENU) != 0;
  // Minimize and maximize come as a pair whenever either box style is set, and only beside a close
  // button. ButtonEnabled greys out the one whose style bit is missing.
  g.hasMinMax = g.hasClose && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
  if (g.hasClose) {
    g.close = RECT{right - bw, top, right, top + bh};
    right -= bw + gap;
  }
  if (g.hasMinMax) {
    g.maximize = RECT{right - bw, top, right, top + bh};
    right -= bw + gap;
    g.minimize = RECT{right - bw, top, right, top + bh};
  }
  // The icon box is 16 pixels at 96 DPI, 4 in from the caption's left edge and centred vertically.
  const int is = dpi.Scale(16);
  const int left = g.caption.left + dpi.Scale(4);
  g.icon = RECT{left, g.caption.top + (ch - is) / 2, left + is, g.caption.top + (ch - is) / 2 + is};
  return g;
}

// Close follows the SC_CLOSE item of the system menu, so a window that greys that item gets a
// disabled button. A missing menu, or a missing item (GetMenuState returns -1), counts as enabled.
// Maximize and minimize follow the style bits only.
bool ButtonEnabled(HWND hwnd, CaptionButton b) {
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  switch (b) {
    case CaptionButton::Close: {
      HMENU menu = GetSystemMenu(hwnd, FALSE);
      if (!menu) return true;
      const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
      return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
    }
    case CaptionButton::Maximize: return (style & WS_MAXIMIZEBOX) != 0;
    case CaptionButton::Minimize: return (style & WS_MINIMIZEBOX) != 0;
    default: return false;
  }
}

// Takes a point in window coordinates. Only buttons that Measure laid out are tested, and None
// means no button.
CaptionButton ButtonAt(const Geometry& g, POINT pt) {
  if (g.hasClose && PtInRect(&g.close, pt)) return CaptionButton::Close;
  if (g.hasMinMax && PtInRect(&g.maximize, pt)) return CaptionButton::Maximize;
  if (g.hasMinMax && PtInRect(&g.minimize, pt)) return CaptionButton::Minimize;
  return CaptionButton::None;
}

POINT ScreenToWindow(HWND hwnd, POINT screen) {
  RECT wr;
  GetWindowRect(hwnd, &wr);
  return POINT{screen.x - wr.left, screen.y - wr.top};
}

// Returns the first icon found: window small, window big, class small, class big. It may be null,
// and then the title bar draws no icon.
HICON SmallIcon(HWND hwnd) {
  auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
  if (!icon) icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
  if (!icon) icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICONSM));
  if (!icon) icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON));
  return icon;
}

// A caption button's glyph in a box of w x h pixels; its strokes are as
// wide as the DPI's factor `f` makes them.
void DrawCaptionGlyph(Smooth& sm, CaptionButton b, float w, float h, float f, bool zoomed, Rgb colour) {
  // The glyph is centred in the box, with a half-extent r of 22% of the shorter side. For a 28x19
  // button, r is about 4.2, so the close cross spans about 8 pixels each way.
  const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) * 0.22f;
  const float thin = 1.1f * f, thick = 1.4f * f;
  switch (b) {
    case CaptionButton::Close:
      sm.Lines({{cx - r, cy - r}, {cx + r, cy + r}}, thick, colour);
      sm.Lines({{cx + r, cy - r}, {cx - r, cy + r}}, thick, colour);
      break;
    case CaptionButton::Maximize:
      // The restore glyph is two squares offset by d = 0.45r. The back one shows only its top and
      // right edges; the front one is outlined in full.
      if (zoomed) {
        const float d = r * 0.45f;
        sm.Lines({{cx - r + d, cy - r}, {cx + r, cy - r}, {cx + r, cy + r - d}}, thin, colour);
        sm.Lines({{cx - r, cy - r + d}, {cx + r - d, cy - r + d}, {cx + r - d, cy + r}, {cx - r, cy + r},
                  {cx - r, cy - r + d}},
                 thin, colour);
      } else {
        sm.Lines({{cx - r, cy - r}, {cx + r, cy - r}, {cx + r, cy + r}, {cx - r, cy + r}, {cx - r, cy - r}}, thin,
                 colour);
        // A second stroke just under the top edge makes that side heavier than the others.
        sm.Lines({{cx - r, cy - r + 0.6f * f}, {cx + r, cy - r + 0.6f * f}}, thin, colour);
      }
      break;
    case CaptionButton::Minimize: sm.Lines({{cx - r, cy + r * 0.7f}, {cx + r, cy + r * 0.7f}}, thick, colour); break;
    default: break;
  }
}

// Draws into a Smooth buffer of the button's size, preset to the caption colour, and Resolve
// copies it to r's corner. "Down" needs the pointer inside the tracked button. "Hot" also covers a
// tracked button the pointer has left, so it stays lit while the button is held. Disabled buttons
// never get a fill.
void PaintCaptionButton(FrameState& st, HDC dc, const RECT& r, CaptionButton b, Rgb caption, win::Dpi dpi) {
  const Scheme& s = st.context->scheme;
  const bool enabled = ButtonEnabled(st.hwnd, b);
  const bool down = st.tracking && st.pressed == b && st.pressedInside;
  const bool hot = enabled && (st.hot == b || (st.tracking && st.pressed == b));
  const int w = r.right - r.left, h = r.bottom - r.top;
  Smooth sm(w, h, caption);
  if (enabled && (hot || down)) {
    // Close uses the scheme's closeHot colour; the others mix the caption toward white. A pressed
    // fill is then mixed toward black.
    Rgb fill = b == CaptionButton::Close ? s.closeHot : Mix(caption, 0xFFFFFF, 0.22f);
    if (down) fill = Mix(fill, 0x000000, 0.22f);
    sm.RoundRect(0.0f, 0.0f, w, h, 3.0f * dpi.Factor(), fill, fill, fill);
  }
  const Rgb text = st.active ? s.captionText : s.captionTextInactive;
  // A disabled glyph is a mix of the caption and text colours, so it stands out less against the
  // bar.
  const Rgb glyph = enabled ? text : Mix(caption, text, 0.4f);
  DrawCaptionGlyph(sm, b, static_cast<float>(w), static_cast<float>(h), dpi.Factor(), IsZoomed(st.hwnd) != 0, glyph);
  sm.Resolve(dc, r.left, r.top);
}

// The system's caption font at the DPI, in a face that holds the title.
HFONT CaptionFont(FrameState& st, const std::wstring& title, win::Dpi dpi) {
  // The cached font is rebuilt when none exists yet, or when the title or the DPI changed. So each
  // new title builds a new font through FontHolding.
  if (!st.captionFont || st.captionFontFor != title || st.captionFontDpi != dpi) {
    LOGFONTW lf = win::NonClientMetrics(dpi).lfCaptionFont;
    lf.lfQuality = ANTIALIASED_QUALITY;
    st.captionFont = win::FontHolding(lf, title);
    st.captionFontFor = title;
    st.captionFontDpi = dpi;
  }
  return st.captionFont.get();
}

// ---- the system menu -----------------------------------------------------

void OwnerDrawSystemMenu(FrameState& st) {
  // Turns each plain text item of the system menu into an owner-drawn one. Separators, bitmaps and
  // items that are already owner-drawn are left as they are. The record's address goes into
  // dwItemData, where OurMenuItem recognises it later. The record is kept only if SetMenuItemInfoW
  // succeeded.
  HMENU menu = GetSystemMenu(st.hwnd, FALSE);
  if (!menu) return;
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii)) continue;
    if (mii.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) continue;
    // The first call returned the text length without its terminator. The second call gets a
    // buffer one longer, and cch must count that extra slot.
    std::wstring text(mii.cch + 1, L'\0');
    mii.dwTypeData = text.data();
    mii.cch += 1;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii)) continue;
    // After the second call, cch holds the copied length, so the resize drops the terminator.
    text.resize(mii.cch);
    auto record = std::make_unique<MenuItemRecord>();
    record->id = mii.wID;
    record->text = text;
    MENUITEMINFOW set{};
    set.cbSize = sizeof(set);
    set.fMask = MIIM_FTYPE | MIIM_DATA;
    // The item's other type flags are kept and owner-draw is added. From then on the menu sends
    // WM_MEASUREITEM and WM_DRAWITEM for it.
    set.fType = (mii.fType & ~MFT_STRING) | MFT_OWNERDRAW;
    set.dwItemData = reinterpret_cast<ULONG_PTR>(record.get());
    if (SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &set)) st.menuItems.push_back(std::move(record));
  }
  MENUINFO mi{};
  mi.cbSize = sizeof(mi);
  mi.fMask = MIM_BACKGROUND;
  // Colours the menu's background around the items with the context's brush.
  mi.hbrBack = st.context->menuBrush.get();
  SetMenuInfo(menu, &mi);
}

// The system's menu font at the DPI, in a face that holds the menu's texts.
HFONT MenuFont(FrameState& st, win::Dpi dpi) {
  // The font is cached per DPI only and built from the texts recorded so far. A later change to
  // the item texts does not rebuild it.
  if (!st.menuFont || st.menuFontDpi != dpi) {
    LOGFONTW lf = win::NonClientMetrics(dpi).lfMenuFont;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::wstring sample;
    for (const auto& item : st.menuItems) sample += item->text;
    st.menuFont = win::FontHolding(lf, sample);
    st.menuFontDpi = dpi;
  }
  return st.menuFont.get();
}

// Matches itemData against the addresses of this frame's own records. Owner-drawn items of any
// other menu therefore fall through to the original procedure.
MenuItemRecord* OurMenuItem(FrameState& st, ULONG_PTR data) {
  for (auto& r : st.menuItems) {
    if (reinterpret_cast<ULONG_PTR>(r.get()) == data) return r.get();
  }
  return nullptr;
}

// The width is the measured text, tabs expanded and shortcut included, plus the 28-pixel glyph
// column that DrawMenuItem also uses, plus 36 for the right margin. The height is at least 22.
// Example at 96 DPI with a 16-pixel font: max(22, 16 + 8) = 24.
void MeasureMenuItem(FrameState& st, MEASUREITEMSTRUCT& mis, const MenuItemRecord& item) {
  const win::Dpi dpi = win::DpiOf(st.hwnd);
  const win::WindowDc windowDc(st.hwnd);
  const HDC dc = windowDc.get();
  RECT r{0, 0, 0, 0};
  TEXTMETRICW tm;
  {
    // The braces end the font selection before the window DC is released.
    Selected f(dc, MenuFont(st, dpi));
    DrawTextW(dc, item.text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
    GetTextMetricsW(dc, &tm);
  }
  mis.itemWidth = static_cast<UINT>(r.right + dpi.Scale(28) + dpi.Scale(36));
  mis.itemHeight = static_cast<UINT>(std::max<LONG>(dpi.Scale(22), tm.tmHeight + dpi.Scale(8)));
}

void DrawMenuItem(FrameState& st, const DRAWITEMSTRUCT& dis, const MenuItemRecord& item) {
  const Scheme& s = st.context->scheme;
  const win::Dpi dpi = win::DpiOf(st.hwnd);
  const HFONT font = MenuFont(st, dpi);
  const bool disabled = (dis.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  const bool selected = (dis.itemState & ODS_SELECTED) != 0 && !disabled;
  const RECT rc = dis.rcItem;
  const Rgb back = selected ? s.menuHighlight : s.menuBackground;
  const Rgb text = disabled ? s.disabledText : selected ? s.menuHighlightText : s.text;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // The item is composed off screen, and the menu's DC receives it in a single BitBlt at the end.
  Surface canvas(w, h);
  FillSolid(canvas.Dc(), RECT{0, 0, w, h}, back);
  // A small glyph for the window commands, in the left column.
  CaptionButton glyph = CaptionButton::None;
  bool zoomedGlyph = false;
  // The system uses the low four bits of SC_ command values, so only the masked value is compared.
  switch (item.id & 0xFFF0) {
    case SC_CLOSE: glyph = CaptionButton::Close; break;
    case SC_MAXIMIZE: glyph = CaptionButton::Maximize; break;
    // Restore reuses the maximize glyph in its two-square form.
    case SC_RESTORE: glyph = CaptionButton::Maximize, zoomedGlyph = true; break;
    case SC_MINIMIZE: glyph = CaptionButton::Minimize; break;
    default: break;
  }
  if (glyph != CaptionButton::None) {
    // The glyph box is a square of the item's height, placed 4 scaled pixels in, inside the
    // 28-pixel column.
    Smooth sm(h, h, back);
    DrawCaptionGlyph(sm, glyph, static_cast<float>(h), static_cast<float>(h), dpi.Factor(), zoomedGlyph, text);
    sm.Resolve(canvas.Dc(), dpi.Scale(4), 0);
  }
  // The text is split at its first tab. The label goes left, with its & prefixes underlined unless
  // the menu hides accelerators; the part after the tab is right-aligned with no prefix handling.
  const std::size_t tab = item.text.find(L'\t');
  const std::wstring label = item.text.substr(0, tab);
  const UINT prefix = (dis.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
  const int textLeft = dpi.Scale(28);
  DrawTextIn(canvas.Dc(), label, RECT{textLeft, 0, w - dpi.Scale(8), h}, DT_SINGLELINE | DT_VCENTER | prefix, font,
             text);
  if (tab != std::wstring::npos) {
    DrawTextIn(canvas.Dc(), item.text.substr(tab + 1), RECT{textLeft, 0, w - dpi.Scale(12), h},
               DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, font, text);
  }
  BitBlt(dis.hDC, rc.left, rc.top, w, h, canvas.Dc(), 0, 0, SRCCOPY);
}

// ---- the subclass: one handler per message ------------------------------

using win::CallOriginal;
using win::Message;

// The caption buttons and the hit-test codes that stand for them.
constexpr std::pair<CaptionButton, LRESULT> kButtonHits[] = {
    {CaptionButton::Close, HTCLOSE},
    {CaptionButton::Maximize, HTMAXBUTTON},
    {CaptionButton::Minimize, HTMINBUTTON},
};

// Maps a hit-test code to a caption button; any other code gives None. HitOfButton is its inverse
// and gives HTNOWHERE for None.
CaptionButton ButtonOfHit(LRESULT hit) {
  for (const auto& [button, code] : kButtonHits)
    if (code == hit) return button;
  return CaptionButton::None;
}

LRESULT HitOfButton(CaptionButton b) {
  for (const auto& [button, code] : kButtonHits)
    if (button == b) return code;
  return HTNOWHERE;
}

// Repaints only when the hot button changes, so repeated moves over the same button draw nothing.
void SetHot(FrameState& st, CaptionButton b) {
  if (st.hot == b) return;
  st.hot = b;
  PaintFrame(st);
}

// Maximize toggles: a zoomed window gets SC_RESTORE. None gives 0.
UINT CommandOf(HWND hwnd, CaptionButton b) {
  switch (b) {
    case CaptionButton::Close: return SC_CLOSE;
    case CaptionButton::Maximize: return IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    case CaptionButton::Minimize: return SC_MINIMIZE;
    default: return 0;
  }
}

// The point of a mouse message, from client to window coordinates.
POINT ClientPointInWindow(const Message& m) {
  // Under capture, mouse messages arrive in client coordinates even over the title bar, where y is
  // negative. GET_X_LPARAM and GET_Y_LPARAM keep the sign.
  POINT pt{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  ClientToScreen(m.Window, &pt);
  return ScreenToWindow(m.Window, pt);
}

LRESULT OnNcPaint(FrameState& st, const Message& m) {
  // With scroll bars, the original paint runs first so the bars are drawn, and the frame is then
  // painted over everything but the client area.
  if (GetWindowLongW(m.Window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) CallOriginal(m);
  if (!Measure(m.Window).hasCaption) return CallOriginal(m);
  PaintFrame(st);
  return 0;
}

LRESULT OnNcActivate(FrameState& st, const Message& m) {
  // The state is set before painting so the caption colour matches. An lParam of -1 asks the
  // default handler not to repaint the non-client area itself.
  st.active = m.WParam != FALSE;
  // -1: let the default update the window's state without drawing.
  const LRESULT r = CallOriginal(Message{m.Window, m.Id, m.WParam, static_cast<LPARAM>(-1)});
  PaintFrame(st);
  return r;
}

// WM_SETTEXT and WM_SETICON: the title bar shows the new title or icon.
LRESULT OnTitleChange(FrameState& st, const Message& m) {
  // The original runs first so the new text or icon is stored before PaintFrame reads it.
  const LRESULT r = CallOriginal(m);
  PaintFrame(st);
  return r;
}

// The original answer is kept for borders and sizing, but the skin's layout decides first. Its
// buttons map to their codes, and its icon maps to HTSYSMENU only with WS_SYSMENU. Button and help
// codes that the system puts where the skin has no button become HTCAPTION, so dragging there
// moves the window.
LRESULT OnNcHitTest(FrameState&, const Message& m) {
  const LRESULT hit = CallOriginal(m);
  const Geometry g = Measure(m.Window);
  if (!g.hasCaption) return hit;
  const POINT pt = ScreenToWindow(m.Window, POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
  if (const CaptionButton b = ButtonAt(g, pt); b != CaptionButton::None) return HitOfButton(b);
  if (PtInRect(&g.icon, pt) && (GetWindowLongW(m.Window, GWL_STYLE) & WS_SYSMENU)) return HTSYSMENU;
  // The system's own buttons and icon are not where it thinks: title bar.
  if (ButtonOfHit(hit) != CaptionButton::None || hit == HTSYSMENU || hit == HTHELP) return HTCAPTION;
  return hit;
}

LRESULT OnNcMouseMove(FrameState& st, const Message& m) {
  // wParam is the hit-test code that OnNcHitTest produced. Tracking is requested again on every
  // move, so WM_NCMOUSELEAVE later clears the hot button.
  SetHot(st, ButtonOfHit(static_cast<LRESULT>(m.WParam)));
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_NONCLIENT, m.Window, 0};
  TrackMouseEvent(&tme);
  return CallOriginal(m);
}

LRESULT OnNcMouseLeave(FrameState& st, const Message& m) {
  SetHot(st, CaptionButton::None);
  return CallOriginal(m);
}

// WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK: a caption button is pressed and
// tracked; anything else (moving, sizing, the system menu) is the system's.
LRESULT OnNcLButtonDown(FrameState& st, const Message& m) {
  // A press on a skin button never reaches the default handler, so the system runs no button
  // tracking of its own. A disabled button is ignored. Capture routes the next moves and the
  // release to OnMouseMove and OnLButtonUp in client coordinates. A double-click counts as a
  // press.
  const CaptionButton b = ButtonOfHit(static_cast<LRESULT>(m.WParam));
  if (b != CaptionButton::None) {
    if (ButtonEnabled(m.Window, b)) {
      st.pressed = b;
      st.pressedInside = true;
      st.tracking = true;
      SetCapture(m.Window);
      PaintFrame(st);
    }
    return 0;
  }
  // The default handler may run a modal move, size or menu loop that ends with the window
  // destroyed, hence the IsWindow check before repainting.
  const LRESULT r = CallOriginal(m);
  if (IsWindow(m.Window)) PaintFrame(st);
  return r;
}

LRESULT OnMouseMove(FrameState& st, const Message& m) {
  if (!st.tracking) return CallOriginal(m);
  // The frame is repainted only when the pointer crosses the pressed button's edge.
  const bool inside = ButtonAt(Measure(m.Window), ClientPointInWindow(m)) == st.pressed;
  if (inside != st.pressedInside) {
    st.pressedInside = inside;
    PaintFrame(st);
  }
  return 0;
}

// Releasing a tracked caption button over it runs its command.
LRESULT OnLButtonUp(FrameState& st, const Message& m) {
  if (!st.tracking) return CallOriginal(m);
  const CaptionButton b = st.pressed;
  const bool inside = st.pressedInside;
  // Tracking is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes finds nothing to
  // undo. It is also cleared before the command, which may hide or destroy the window.
  st.tracking = false;
  st.pressed = CaptionButton::None;
  ReleaseCapture();
  PaintFrame(st);
  if (inside) {
    POINT pt{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    ClientToScreen(m.Window, &pt);
    // The command carries the release point in screen coordinates, as WM_SYSCOMMAND takes for
    // mouse-started commands.
    SendMessageW(m.Window, WM_SYSCOMMAND, CommandOf(m.Window, b), MAKELPARAM(pt.x, pt.y));
  }
  return 0;
}

// Losing capture to another window ends the press without running the command.
LRESULT OnCaptureChanged(FrameState& st, const Message& m) {
  if (st.tracking) {
    st.tracking = false;
    st.pressed = CaptionButton::None;
    PaintFrame(st);
  }
  return CallOriginal(m);
}

LRESULT OnWindowPosChanged(FrameState& st, const Message& m) {
  const LRESULT r = CallOriginal(m);
  // Not forced: ApplyRegion rebuilds only when the size differs from the last one.
  ApplyRegion(st, false);
  return r;
}

// The window has been laid out for another DPI: the corners and the frame
// at the new one.
LRESULT OnDpiChanged(FrameState& st, const Message& m) {
  const LRESULT r = CallOriginal(m);
  if (IsWindow(m.Window)) {
    // Forced, because the size may be unchanged while the corner radius now scales differently.
    ApplyRegion(st, true);
    PaintFrame(st);
  }
  return r;
}

LRESULT OnShowWindow(FrameState& st, const Message& m) {
  // Only on showing (wParam nonzero) is the region brought up to date.
  if (m.WParam) ApplyRegion(st, false);
  return CallOriginal(m);
}

LRESULT OnInitMenuPopup(FrameState& st, const Message& m) {
  // A nonzero high word of lParam marks the window's system menu; other popups pass through. Items
  // are converted once, while none are recorded, and only when the settings skin the system menu.
  if (!HIWORD(m.LParam)) return CallOriginal(m);
  // The system menu: keep its items ours.
  const LRESULT r = CallOriginal(m);
  if (st.menuItems.empty() && st.context->settings.skinControls.Has(ControlKind::SystemMenu)) OwnerDrawSystemMenu(st);
  return r;
}

LRESULT OnMeasureItem(FrameState& st, const Message& m) {
  // Only items recorded by this frame are measured here; TRUE reports the message as handled.
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
  if (mis->CtlType == ODT_MENU) {
    if (MenuItemRecord* item = OurMenuItem(st, mis->itemData)) {
      MeasureMenuItem(st, *mis, *item);
      return TRUE;
    }
  }
  return CallOriginal(m);
}

LRESULT OnDrawItem(FrameState& st, const Message& m) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  if (dis->CtlType == ODT_MENU) {
    if (MenuItemRecord* item = OurMenuItem(st, dis->itemData)) {
      DrawMenuItem(st, *dis, *item);
      return TRUE;
    }
  }
  return CallOriginal(m);
}

// Only the program's own windows are filled with the face brush; returning 1 reports the
// background as erased.
LRESULT OnEraseBkgnd(FrameState& st, const Message& m) {
  if (!st.full) return CallOriginal(m);
  RECT rc;
  GetClientRect(m.Window, &rc);
  FillRect(reinterpret_cast<HDC>(m.WParam), &rc, st.context->faceBrush.get());
  return 1;
}

// WM_CTLCOLOR*: the program's own windows colour their controls.
LRESULT OnCtlColor(FrameState& st, const Message& m) {
  // AnswerCtlColor fills r when it handles the message; otherwise the original answers.
  LRESULT r;
  if (st.full &&
      AnswerCtlColor(*st.context, m.Id, reinterpret_cast<HDC>(m.WParam), reinterpret_cast<HWND>(m.LParam), r))
    return r;
  return CallOriginal(m);
}

// The subclass is gone already; the state goes after the window's own
// procedure has seen the message.
LRESULT OnNcDestroy(FrameState& st, const Message& m) {
  SkinContext* ctx = st.context;
  const LRESULT r = CallOriginal(m);
  ctx->frames.erase(m.Window);  // st is gone from here on
  return r;
}

}  // namespace

// Routes each handled message to its handler; every other message goes straight to the original
// procedure.
LRESULT FrameState::OnMessage(const Message& m) {
  switch (m.Id) {
    case WM_NCPAINT: return OnNcPaint(*this, m);
    case WM_NCACTIVATE: return OnNcActivate(*this, m);
    case WM_SETTEXT:
    case WM_SETICON: return OnTitleChange(*this, m);
    case WM_NCHITTEST: return OnNcHitTest(*this, m);
    case WM_NCMOUSEMOVE: return OnNcMouseMove(*this, m);
    case WM_NCMOUSELEAVE: return OnNcMouseLeave(*this, m);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: return OnNcLButtonDown(*this, m);
    case WM_MOUSEMOVE: return OnMouseMove(*this, m);
    case WM_LBUTTONUP: return OnLButtonUp(*this, m);
    case WM_CAPTURECHANGED: return OnCaptureChanged(*this, m);
    case WM_WINDOWPOSCHANGED: return OnWindowPosChanged(*this, m);
    case WM_SHOWWINDOW: return OnShowWindow(*this, m);
    case WM_DPICHANGED: return OnDpiChanged(*this, m);
    case WM_INITMENUPOPUP: return OnInitMenuPopup(*this, m);
    case WM_MEASUREITEM: return OnMeasureItem(*this, m);
    case WM_DRAWITEM: return OnDrawItem(*this, m);
    case WM_ERASEBKGND: return OnEraseBkgnd(*this, m);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return OnCtlColor(*this, m);
    case WM_NCDESTROY: return OnNcDestroy(*this, m);
    default: return CallOriginal(m);
  }
}

namespace {

// The borders in the caption colour, with a soft line along the client
// area where they have room for it.
void PaintBorders(HDC dc, const Geometry& g, Rgb caption) {
  // Left and right strips run from the client top to the window bottom, and the bottom strip spans
  // the full width. Everything above the client top belongs to PaintTitleBar.
  FillSolid(dc, RECT{0, g.client.top, g.client.left, g.height}, caption);
  FillSolid(dc, RECT{g.client.right, g.client.top, g.width, g.height}, caption);
  FillSolid(dc, RECT{0, g.client.bottom, g.width, g.height}, caption);
  const Rgb inner = Mix(caption, 0x000000, 0.18f);
  const int line = g.dpi.Scale(1);
  // The darker line is drawn just outside the client area, on the left, right and bottom, only
  // when the border is wider than it. Example at 96 DPI with an 8-pixel border: a 1-pixel line
  // inside 7 pixels of border colour.
  if (g.client.left > line) {
    FillSolid(dc, RECT{g.client.left - line, g.client.top, g.client.left, g.client.bottom + line}, inner);
    FillSolid(dc, RECT{g.client.right, g.client.top, g.client.right + line, g.client.bottom + line}, inner);
    FillSolid(dc, RECT{g.client.left - line, g.client.bottom, g.client.right + line, g.client.bottom + line}, inner);
  }
}

// The title bar with the top border, drawn off screen in one piece: icon,
// title and caption buttons.
void PaintTitleBar(FrameState& st, HDC dc, const Geometry& g, Rgb caption) {
  // Covers the whole band above the client area, top border included, so the band reaches the
  // screen in one BitBlt.
  const Scheme& s = st.context->scheme;
  const win::Dpi dpi = g.dpi;
  const int topH = g.client.top;
  Surface bar(g.width, topH);
  FillSolid(bar.Dc(), RECT{0, 0, g.width, topH}, caption);
  // A faint highlight along the top edge, inside the outer line.
  const int line = dpi.Scale(1);
  // The highlight fills the second pixel row; row 0 is left for the dark outline that PaintFrame
  // draws last.
  FillSolid(bar.Dc(), RECT{0, line, g.width, 2 * line}, Mix(caption, 0xFFFFFF, 0.18f));
  if (HICON icon = SmallIcon(st.hwnd)) {
    DrawIconEx(bar.Dc(), g.icon.left, g.icon.top, icon, g.icon.right - g.icon.left, g.icon.bottom - g.icon.top, 0,
               nullptr, DI_NORMAL);
  }
  // The title's right limit is set by the leftmost button present, less 6 pixels. Long titles end
  // in an ellipsis.
  int textRight = g.caption.right - dpi.Scale(4);
  if (g.hasClose) textRight = g.close.left - dpi.Scale(6);
  if (g.hasMinMax) textRight = g.minimize.left - dpi.Scale(6);
  const std::wstring title = win::WindowText(st.hwnd);
  DrawTextIn(bar.Dc(), title, RECT{g.icon.right + dpi.Scale(6), g.caption.top, textRight, g.caption.bottom},
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX, CaptionFont(st, title, dpi),
             st.active ? s.captionText : s.captionTextInactive);
  if (g.hasClose) PaintCaptionButton(st, bar.Dc(), g.close, CaptionButton::Close, caption, dpi);
  if (g.hasMinMax) {
    PaintCaptionButton(st, bar.Dc(), g.maximize, CaptionButton::Maximize, caption, dpi);
    PaintCaptionButton(st, bar.Dc(), g.minimize, CaptionButton::Minimize, caption, dpi);
  }
  BitBlt(dc, 0, 0, g.width, topH, bar.Dc(), 0, 0, SRCCOPY);
}

}  // namespace

// Does nothing for hidden or captionless windows. Clipping out the client area keeps every fill
// below off the client, which paints itself. The borders come first, then the title bar, and the
// outline last so it sits on top of both.
void PaintFrame(FrameState& st) {
  HWND hwnd = st.hwnd;
  if (!IsWindowVisible(hwnd)) return;
  const Geometry g = Measure(hwnd);
  if (!g.hasCaption) return;
  const Scheme& s = st.context->scheme;
  const Rgb caption = st.active ? s.captionActive : s.captionInactive;
  const win::WindowDc windowDc(hwnd, win::WindowDc::WholeWindow);
  if (!windowDc) return;
  const HDC dc = windowDc.get();
  ExcludeClipRect(dc, g.client.left, g.client.top, g.client.right, g.client.bottom);
  PaintBorders(dc, g, caption);
  PaintTitleBar(st, dc, g, caption);
  // A dark line around it all.
  FrameSolid(dc, RECT{0, 0, g.width, g.height}, s.frameBorder, g.dpi.Scale(1));
}

// The region is rebuilt only when forced or when the size changed; an empty size is ignored. d is
// the corner diameter. Example: a radius of 8 at 96 DPI gives d = 16, a rectangle from y = 8 down,
// and a rounded piece 17 high across the top. Regions exclude their right and bottom edges, so the
// +1 makes that piece reach the last column and overlap the rectangle.
void ApplyRegion(FrameState& st, bool force) {
  RECT wr;
  GetWindowRect(st.hwnd, &wr);
  const SIZE size{wr.right - wr.left, wr.bottom - wr.top};
  if (!force && size.cx == st.regionSize.cx && size.cy == st.regionSize.cy) return;
  if (size.cx <= 0 || size.cy <= 0) return;
  st.regionSize = size;
  // Rounded top corners, square bottom corners; a maximised window keeps
  // its plain rectangle.
  const int d = IsZoomed(st.hwnd) ? 0 : win::DpiOf(st.hwnd).Scale(st.context->scheme.cornerRadius) * 2;
  // The region is not wrapped in UniqueRegion, because SetWindowRgn takes ownership of it.
  HRGN region = CreateRectRgn(0, d / 2, size.cx, size.cy);
  if (d > 0) {
    UniqueRegion top(CreateRoundRectRgn(0, 0, size.cx + 1, d + 1, d, d));
    CombineRgn(region, region, top.get(), RGN_OR);
  } else {
    UniqueRegion top(CreateRectRgn(0, 0, size.cx, 1));
    CombineRgn(region, region, top.get(), RGN_OR);
  }
  // The system owns the region from here on.
  SetWindowRgn(st.hwnd, region, IsWindowVisible(st.hwnd));
}

void InstallFrame(SkinContext& ctx, HWND hwnd, bool full) {
  // One frame per window. If the subclass cannot be installed, the state is freed and the window
  // is left untouched.
  if (ctx.frames.count(hwnd)) return;
  auto state = std::make_unique<FrameState>();
  state->context = &ctx;
  state->hwnd = hwnd;
  state->full = full;
  state->active = GetActiveWindow() == hwnd;
  FrameState* st = state.get();
  if (!win::Subclass<FrameState>::Install(hwnd, st)) return;
  ctx.frames.emplace(hwnd, std::move(state));
  ApplyRegion(*st, true);
  // RDW_FRAME makes the frame repaint through the new subclass, and the children are redrawn so
  // full windows get their colours.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The subclass is removed first so no further message reaches the state. The system menu is then
// reset to the system's own copy, dropping items whose data points into the records, before the
// state and those records are freed. Clearing the region and redrawing lets the system paint its
// own frame again.
void RemoveFrame(SkinContext& ctx, HWND hwnd) {
  auto it = ctx.frames.find(hwnd);
  if (it == ctx.frames.end()) return;
  win::Subclass<FrameState>::Remove(hwnd);
  if (!it->second->menuItems.empty()) GetSystemMenu(hwnd, TRUE);  // back to the system's own items
  SetWindowRgn(hwnd, nullptr, TRUE);
  ctx.frames.erase(it);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace skin
