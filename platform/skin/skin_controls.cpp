// The skinned standard controls: push buttons, check boxes, radio buttons,
// group boxes, edits and drop-downs. Each keeps its own behaviour; the skin
// only takes over its painting. Every length is given at 96 DPI and drawn at
// the DPI of the control's window.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>

#include "SkinData.h"
#include "skin_internal.h"

namespace skin {
namespace {

HFONT FontOf(HWND hwnd) { return reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)); }

// Runs the control's own handling of a message that makes it paint itself
// at once (button state changes do), with drawing switched off, so that only
// the skin's picture reaches the screen.
LRESULT Quietly(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const bool visible = (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible) DefWindowProcW(hwnd, WM_SETREDRAW, FALSE, 0);
  const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
  if (visible && IsWindow(hwnd)) {
    DefWindowProcW(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
  }
  return r;
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

void TrackLeave(HWND hwnd) {
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd, 0};
  TrackMouseEvent(&tme);
}

bool HasFocus(HWND hwnd) { return GetFocus() == hwnd; }

// ---- push buttons ----------------------------------------------------------

void PaintPushButton(ControlState& st, HDC target, const RECT& rc) {
  const Scheme& s = st.context->scheme;
  const int w = rc.right, h = rc.bottom;
  const bool enabled = EffectivelyEnabled(st.hwnd);
  const LRESULT state = SendMessageW(st.hwnd, BM_GETSTATE, 0, 0);
  const bool down = enabled && (state & BST_PUSHED);
  const bool focus = enabled && HasFocus(st.hwnd);
  const bool isDefault = (GetWindowLongW(st.hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  const win::Dpi dpi = win::DpiOf(st.hwnd);
  const float f = dpi.Factor();

  Rgb top = s.buttonTop, bottom = s.buttonBottom, border = s.buttonBorder;
  if (!enabled) {
    top = bottom = s.disabledFace;
    border = s.disabledBorder;
  } else if (down) {
    top = s.buttonDownTop, bottom = s.buttonDownBottom, border = Mix(s.accent, 0x000000, 0.15f);
  } else if (st.hot) {
    top = s.buttonHotTop, bottom = s.buttonHotBottom, border = Mix(s.buttonBorder, s.accent, 0.6f);
  } else if (focus || isDefault) {
    border = s.accent;
  }
  Surface canvas(w, h);
  Smooth sm(w, h, s.face);
  const float radius = 3.0f * f;
  sm.RoundRect(0.0f, 0.0f, w, h, radius, top, bottom, border, f);
  if (focus) {
    // A second ring inside the border: the focus, plain to see.
    sm.RoundRect(f, f, w - f, h - f, radius - f, s.accent, s.accent, s.accent);
    sm.RoundRect(2.0f * f, 2.0f * f, w - 2.0f * f, h - 2.0f * f, radius - 1.5f * f, Mix(top, s.accent, 0.08f),
                 Mix(bottom, s.accent, 0.08f), Mix(top, s.accent, 0.08f));
  }
  sm.Resolve(canvas.Dc(), 0, 0);
  RECT text = rc;
  if (down) OffsetRect(&text, dpi.Scale(1), dpi.Scale(1));
  const UINT prefix = (SendMessageW(st.hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0;
  DrawTextIn(canvas.Dc(), win::WindowText(st.hwnd), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | prefix, FontOf(st.hwnd),
             enabled ? s.text : s.disabledText);
  BitBlt(target, 0, 0, w, h, canvas.Dc(), 0, 0, SRCCOPY);
}

// ---- check boxes and radio buttons ----------------------------------------

// The colours of a check box's or radio button's glyph.
struct GlyphColours {
  Rgb fill, border, mark;
};

// The glyph of a check box or radio button, `g` pixels square: a box or a
// circle, with the check mark or the dot; its strokes at the glyph's scale
// (it is 13 pixels at 96 DPI).
void DrawCheckGlyph(Smooth& sm, int g, bool radio, int check, const GlyphColours& c) {
  const float k = g / 13.0f;
  if (radio) {
    sm.Ellipse(0.0f, 0.0f, g - 0.0f, g - 0.0f, c.border);
    sm.Ellipse(k, k, g - k, g - k, c.fill);
    if (check == BST_CHECKED) sm.Ellipse(3.5f * k, 3.5f * k, g - 3.5f * k, g - 3.5f * k, c.mark);
    return;
  }
  sm.RoundRect(0.0f, 0.0f, g, g, 2.5f * k, c.fill, c.fill, c.border, k);
  if (check == BST_CHECKED) {
    sm.Lines({{3.2f * k, 6.6f * k}, {5.6f * k, 9.0f * k}, {9.9f * k, 3.9f * k}}, 1.9f * k, c.mark);
  } else if (check == BST_INDETERMINATE) {
    sm.RoundRect(3.0f * k, 3.0f * k, g - 3.0f * k, g - 3.0f * k, k, c.mark, c.mark, c.mark);
  }
}

// The focus of a check box or radio button: a thin accent frame around its
// caption, inside the control and clear of the glyph (which ends at
// `glyphEdge`, on the side the glyph is).
void FrameFocusedCaption(HDC dc, const std::wstring& caption, RECT box, UINT format, bool multi, HFONT font,
                         int glyphEdge, bool glyphRight, SIZE control, const Scheme& s, win::Dpi dpi) {
  {
    Selected f(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, caption.c_str(), -1, &box, format | DT_CALCRECT);
  }
  if (!multi) OffsetRect(&box, 0, (control.cy - (box.bottom - box.top)) / 2 - box.top);
  InflateRect(&box, dpi.Scale(2), dpi.Scale(1));
  box.left = std::max<LONG>(box.left, glyphRight ? 0 : glyphEdge);
  box.right = std::min<LONG>(box.right, control.cx);
  box.top = std::max<LONG>(box.top, 0);
  box.bottom = std::min<LONG>(box.bottom, control.cy);
  FrameSolid(dc, box, Mix(s.accent, s.face, 0.25f), dpi.Scale(1));
}

void PaintCheck(ControlState& st, HDC target, const RECT& rc) {
  const Scheme& s = st.context->scheme;
  const win::Dpi dpi = win::DpiOf(st.hwnd);
  const int w = rc.right, h = rc.bottom;
  const LONG style = GetWindowLongW(st.hwnd, GWL_STYLE);
  const bool enabled = EffectivelyEnabled(st.hwnd);
  const LRESULT state = SendMessageW(st.hwnd, BM_GETSTATE, 0, 0);
  const bool down = enabled && (state & BST_PUSHED);
  const bool focus = enabled && HasFocus(st.hwnd);
  const bool glyphRight = (style & BS_LEFTTEXT) != 0;

  Surface canvas(w, h);
  FillSolid(canvas.Dc(), rc, s.face);

  const int g = dpi.Scale(13);
  GlyphColours colours{enabled ? s.editBackground : s.disabledFace,
                       enabled ? (st.hot || focus ? s.accent : s.buttonBorder) : s.disabledBorder,
                       enabled ? s.accent : s.disabledText};
  if (down) colours.fill = Mix(colours.fill, s.accent, 0.18f);
  Smooth sm(g, g, s.face);
  DrawCheckGlyph(sm, g, st.kind == ControlKind::RadioButton, static_cast<int>(state & 3), colours);
  sm.Resolve(canvas.Dc(), glyphRight ? w - g : 0, (h - g) / 2);

  const int gap = dpi.Scale(5);
  const RECT text = glyphRight ? RECT{0, 0, w - g - gap, h} : RECT{g + gap, 0, w, h};
  const bool multi = (style & BS_MULTILINE) != 0;
  const UINT prefix = (SendMessageW(st.hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0;
  UINT format = (multi ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER) | (glyphRight ? DT_RIGHT : DT_LEFT) | prefix;
  const std::wstring caption = win::WindowText(st.hwnd);
  DrawTextIn(canvas.Dc(), caption, text, format, FontOf(st.hwnd), enabled ? s.text : s.disabledText);
  if (focus && !caption.empty())
    FrameFocusedCaption(canvas.Dc(), caption, text, format, multi, FontOf(st.hwnd), g + dpi.Scale(2), glyphRight,
                        SIZE{w, h}, s, dpi);
  BitBlt(target, 0, 0, w, h, canvas.Dc(), 0, 0, SRCCOPY);
}

// ---- group boxes ---------------------------------------------------------

void PaintGroupBox(ControlState& st, HDC target, const RECT& rc) {
  const Scheme& s = st.context->scheme;
  const win::Dpi dpi = win::DpiOf(st.hwnd);
  const int w = rc.right, h = rc.bottom;
  const bool enabled = EffectivelyEnabled(st.hwnd);
  HFONT font = FontOf(st.hwnd);
  const std::wstring caption = win::WindowText(st.hwnd);
  Surface canvas(w, h);
  SIZE textSize{0, 0};
  {
    Selected f(canvas.Dc(), font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm;
    GetTextMetricsW(canvas.Dc(), &tm);
    textSize.cy = tm.tmHeight;
    if (!caption.empty()) {
      RECT calc{0, 0, 0, 0};
      DrawTextW(canvas.Dc(), caption.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
      textSize.cx = calc.right;
    }
  }
  const float top = static_cast<float>(textSize.cy / 2);
  Smooth sm(w, h, s.face);
  sm.RoundRect(0.0f, top, w, h, 4.0f * dpi.Factor(), s.face, s.face, enabled ? s.groupLine : s.disabledBorder,
               dpi.Factor());
  sm.Resolve(canvas.Dc(), 0, 0);
  if (!caption.empty()) {
    const int gapLeft = dpi.Scale(6);
    const RECT gap{gapLeft, 0, std::min<LONG>(w - dpi.Scale(2), gapLeft + textSize.cx + dpi.Scale(8)), textSize.cy};
    FillSolid(canvas.Dc(), gap, s.face);
    DrawTextIn(canvas.Dc(), caption, RECT{dpi.Scale(10), 0, w - dpi.Scale(4), textSize.cy},
               DT_SINGLELINE | DT_LEFT | DT_TOP, font, enabled ? s.groupText : s.disabledText);
  }
  // The children paint themselves: keep them out of this picture's way.
  const int saved = SaveDC(target);
  for (HWND child = GetWindow(st.hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT cr;
    GetWindowRect(child, &cr);
    MapWindowPoints(nullptr, st.hwnd, reinterpret_cast<POINT*>(&cr), 2);
    ExcludeClipRect(target, cr.left, cr.top, cr.right, cr.bottom);
  }
  BitBlt(target, 0, 0, w, h, canvas.Dc(), 0, 0, SRCCOPY);
  RestoreDC(target, saved);
}

// ---- edits -----------------------------------------------------------------

void PaintEditBorder(ControlState& st) {
  const Scheme& s = st.context->scheme;
  RECT wr, cr;
  GetWindowRect(st.hwnd, &wr);
  GetClientRect(st.hwnd, &cr);
  MapWindowPoints(st.hwnd, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  const int thick = cr.left - wr.left;
  if (thick <= 0) return;
  const bool enabled = IsWindowEnabled(st.hwnd) && EffectivelyEnabled(st.hwnd);
  const Rgb outer = !enabled ? s.disabledBorder
                    : HasFocus(st.hwnd) ? s.accent
                    : st.hot ? Mix(s.editBorder, s.accent, 0.5f)
                             : s.editBorder;
  const Rgb inner = enabled ? s.editBackground : s.disabledFace;
  const win::WindowDc windowDc(st.hwnd, win::WindowDc::WholeWindow);
  const HDC dc = windowDc.get();
  // The line at the DPI's width, the field's colour in the rest.
  const int line = std::min(thick, win::DpiOf(st.hwnd).Scale(1));
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  FrameSolid(dc, r, outer, line);
  InflateRect(&r, -line, -line);
  if (thick > line) FrameSolid(dc, r, inner, thick - line);
}

void RedrawFrame(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN); }

// ---- drop-downs ------------------------------------------------------------

// The drop-down's button in the area `b` of a drop-down w x h pixels: a
// push button of its own inside the border, with an arrow.
void DrawComboButton(Smooth& sm, const Scheme& s, RECT b, int w, int h, bool enabled, bool dropped, bool hot,
                     Rgb back, float f) {
  Rgb top = s.buttonTop, bottom = s.buttonBottom;
  if (!enabled) top = bottom = s.disabledFace;
  else if (dropped) top = s.buttonDownTop, bottom = s.buttonDownBottom;
  else if (hot) top = s.buttonHotTop, bottom = s.buttonHotBottom;
  sm.RoundRect(static_cast<float>(b.left), f, w - f, h - f, 1.5f * f, top, bottom,
               enabled ? Mix(s.buttonBorder, back, 0.35f) : s.disabledBorder, f);
  const float cx = (b.left + w - 1) / 2.0f, cy = h / 2.0f;
  sm.Lines({{cx - 3.5f * f, cy - 1.5f * f}, {cx, cy + 2.0f * f}, {cx + 3.5f * f, cy - 1.5f * f}}, 1.6f * f,
           enabled ? s.text : s.disabledText);
}

void PaintCombo(ControlState& st, HDC target, const RECT& rc) {
  const Scheme& s = st.context->scheme;
  const win::Dpi dpi = win::DpiOf(st.hwnd);
  const int w = rc.right, h = rc.bottom;
  COMBOBOXINFO cbi{};
  cbi.cbSize = sizeof(cbi);
  GetComboBoxInfo(st.hwnd, &cbi);
  const bool enabled = EffectivelyEnabled(st.hwnd);
  const HWND focus = GetFocus();
  const bool focused = enabled && (focus == st.hwnd || (cbi.hwndItem && focus == cbi.hwndItem));
  const bool dropped = SendMessageW(st.hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
  const Rgb back = enabled ? s.editBackground : s.disabledFace;
  const Rgb border = !enabled ? s.disabledBorder : (focused || dropped) ? s.accent
                                                  : st.hot ? Mix(s.editBorder, s.accent, 0.5f)
                                                           : s.editBorder;
  Surface canvas(w, h);
  Smooth sm(w, h, s.face);
  sm.RoundRect(0.0f, 0.0f, w, h, 2.0f * dpi.Factor(), back, back, border, dpi.Factor());
  RECT b = cbi.rcButton;
  if (b.right <= b.left) b = RECT{w - dpi.Scale(17), 0, w, h};
  DrawComboButton(sm, s, b, w, h, enabled, dropped, st.hot, back, dpi.Factor());
  sm.Resolve(canvas.Dc(), 0, 0);
  if (!cbi.hwndItem || cbi.hwndItem == st.hwnd) {
    // A list-only drop-down shows its text itself.
    RECT item = cbi.rcItem;
    const bool highlight = focused && !dropped;
    if (highlight) FillSolid(canvas.Dc(), item, s.accent);
    InflateRect(&item, -dpi.Scale(2), 0);
    DrawTextIn(canvas.Dc(), win::WindowText(st.hwnd), item, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, FontOf(st.hwnd),
               highlight ? 0xFFFFFF : enabled ? s.text : s.disabledText);
  }
  const int saved = SaveDC(target);
  if (cbi.hwndItem && cbi.hwndItem != st.hwnd && IsWindowVisible(cbi.hwndItem)) {
    RECT er;
    GetWindowRect(cbi.hwndItem, &er);
    MapWindowPoints(nullptr, st.hwnd, reinterpret_cast<POINT*>(&er), 2);
    ExcludeClipRect(target, er.left, er.top, er.right, er.bottom);
  }
  BitBlt(target, 0, 0, w, h, canvas.Dc(), 0, 0, SRCCOPY);
  RestoreDC(target, saved);
}

// ---- the subclass: one handler per message --------------------------------

using win::CallOriginal;
using win::Message;

// Paints the whole client area of a control the skin draws.
void Paint(ControlState& st, HDC dc) {
  RECT rc;
  GetClientRect(st.hwnd, &rc);
  if (rc.right <= 0 || rc.bottom <= 0) return;
  switch (st.kind) {
    case ControlKind::Button:
    case ControlKind::BitBtn: PaintPushButton(st, dc, rc); break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: PaintCheck(st, dc, rc); break;
    case ControlKind::GroupBox: PaintGroupBox(st, dc, rc); break;
    case ControlKind::Combo: PaintCombo(st, dc, rc); break;
    default: break;
  }
}

// An edit keeps painting its own text; the skin draws its border only.
bool PaintsClient(ControlKind k) { return k != ControlKind::Edit; }

bool IsButtonKind(ControlKind k) {
  return k == ControlKind::Button || k == ControlKind::BitBtn || k == ControlKind::CheckBox ||
         k == ControlKind::RadioButton;
}

// The window's own procedure handles the message; then the skin's picture
// is brought up to date: the client area, or the border.
LRESULT ThenRepaintClient(const Message& m) {
  const LRESULT r = CallOriginal(m);
  if (IsWindow(m.Window)) InvalidateRect(m.Window, nullptr, FALSE);
  return r;
}

LRESULT ThenRedrawFrame(const Message& m) {
  const LRESULT r = CallOriginal(m);
  if (IsWindow(m.Window)) RedrawFrame(m.Window);
  return r;
}

LRESULT OnPaint(ControlState& st, const Message& m) {
  if (!PaintsClient(st.kind)) return CallOriginal(m);
  Paint(st, win::PaintDc(m.Window).get());
  return 0;
}

LRESULT OnPrintClient(ControlState& st, const Message& m) {
  if (!PaintsClient(st.kind)) return CallOriginal(m);
  Paint(st, reinterpret_cast<HDC>(m.WParam));
  return 0;
}

LRESULT OnEraseBkgnd(ControlState& st, const Message& m) {
  if (!PaintsClient(st.kind)) return CallOriginal(m);
  return 1;  // the picture covers everything
}

LRESULT OnNcPaint(ControlState& st, const Message& m) {
  if (st.kind != ControlKind::Edit && st.kind != ControlKind::Combo) return CallOriginal(m);
  if (GetWindowLongW(m.Window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) CallOriginal(m);
  PaintEditBorder(st);
  return 0;
}

void ShowHot(ControlState& st, bool hot) {
  st.hot = hot;
  if (st.kind == ControlKind::Edit) {
    RedrawFrame(st.hwnd);
  } else {
    InvalidateRect(st.hwnd, nullptr, FALSE);
  }
}

LRESULT OnMouseMove(ControlState& st, const Message& m) {
  if (!st.hot) {
    TrackLeave(m.Window);
    ShowHot(st, true);
  }
  return CallOriginal(m);
}

LRESULT OnMouseLeave(ControlState& st, const Message& m) {
  ShowHot(st, false);
  return CallOriginal(m);
}

// WM_CTLCOLOR*: a group box colours the controls inside it.
LRESULT OnCtlColor(ControlState& st, const Message& m) {
  LRESULT r;
  if (st.kind == ControlKind::GroupBox &&
      AnswerCtlColor(*st.context, m.Id, reinterpret_cast<HDC>(m.WParam), reinterpret_cast<HWND>(m.LParam), r))
    return r;
  return CallOriginal(m);
}

// BM_SETSTATE, BM_SETCHECK, BM_SETSTYLE, WM_UPDATEUISTATE: a button would
// draw its new state itself at once.
LRESULT OnButtonState(ControlState& st, const Message& m) {
  return IsButtonKind(st.kind) ? Quietly(m.Window, m.Id, m.WParam, m.LParam) : CallOriginal(m);
}

// WM_SETTEXT and WM_SETFONT.
LRESULT OnTextOrFont(ControlState& st, const Message& m) {
  if (IsButtonKind(st.kind) || st.kind == ControlKind::GroupBox) return Quietly(m.Window, m.Id, m.WParam, m.LParam);
  if (st.kind == ControlKind::Combo && m.Id == WM_SETTEXT) return ThenRepaintClient(m);
  return CallOriginal(m);
}

LRESULT OnEnable(ControlState& st, const Message& m) {
  if (IsButtonKind(st.kind)) return Quietly(m.Window, m.Id, m.WParam, m.LParam);
  switch (st.kind) {
    case ControlKind::GroupBox: {
      const LRESULT r = CallOriginal(m);
      // Its controls look disabled with it.
      RedrawWindow(m.Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return r;
    }
    case ControlKind::Edit: return ThenRedrawFrame(m);
    case ControlKind::Combo: return ThenRepaintClient(m);
    default: return CallOriginal(m);
  }
}

// WM_SETFOCUS and WM_KILLFOCUS.
LRESULT OnFocus(ControlState& st, const Message& m) {
  if (IsButtonKind(st.kind)) {
    // A button that notifies its parent of the focus must stay visible
    // while the parent hears of it.
    if (!(GetWindowLongW(m.Window, GWL_STYLE) & BS_NOTIFY)) return Quietly(m.Window, m.Id, m.WParam, m.LParam);
    const LRESULT r = CallOriginal(m);
    Repaint(m.Window);
    return r;
  }
  if (st.kind == ControlKind::Edit) return ThenRedrawFrame(m);
  if (st.kind == ControlKind::Combo) return ThenRepaintClient(m);
  return CallOriginal(m);
}

// WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_KEYDOWN, WM_KEYUP and
// WM_CAPTURECHANGED: a button shows itself pressed or released; a drop-down
// its button, for the mouse.
LRESULT OnPress(ControlState& st, const Message& m) {
  const bool comboMouse = st.kind == ControlKind::Combo && m.Id != WM_LBUTTONDBLCLK && m.Id != WM_KEYDOWN &&
                          m.Id != WM_KEYUP;
  return IsButtonKind(st.kind) || comboMouse ? ThenRepaintClient(m) : CallOriginal(m);
}

// WM_COMMAND (its edit field gains or loses the focus), CB_SHOWDROPDOWN and
// CB_SETCURSEL: a drop-down shows its new state.
LRESULT OnComboChange(ControlState& st, const Message& m) {
  return st.kind == ControlKind::Combo ? ThenRepaintClient(m) : CallOriginal(m);
}

LRESULT OnSetReadOnly(ControlState& st, const Message& m) {
  return st.kind == ControlKind::Edit ? ThenRedrawFrame(m) : CallOriginal(m);
}

// The subclass is gone already; the state goes after the window's own
// procedure has seen the message.
LRESULT OnNcDestroy(ControlState& st, const Message& m) {
  SkinContext* ctx = st.context;
  const LRESULT r = CallOriginal(m);
  ctx->controls.erase(m.Window);  // st is gone from here on
  return r;
}

bool IsEditKind(const std::wstring& cls) { return CompareStringOrdinal(cls.c_str(), -1, L"Edit", -1, TRUE) == CSTR_EQUAL; }

}  // namespace

LRESULT ControlState::OnMessage(const Message& m) {
  if (m.Id == WM_NCDESTROY) return OnNcDestroy(*this, m);
  // A control whose Tag exempts it now is drawn by the system.
  if (IsExemptNow(*context, m.Window)) return CallOriginal(m);
  switch (m.Id) {
    case WM_PAINT: return OnPaint(*this, m);
    case WM_PRINTCLIENT: return OnPrintClient(*this, m);
    case WM_ERASEBKGND: return OnEraseBkgnd(*this, m);
    case WM_NCPAINT: return OnNcPaint(*this, m);
    case WM_MOUSEMOVE: return OnMouseMove(*this, m);
    case WM_MOUSELEAVE: return OnMouseLeave(*this, m);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return OnCtlColor(*this, m);
    case BM_SETSTATE:
    case BM_SETCHECK:
    case BM_SETSTYLE:
    case WM_UPDATEUISTATE: return OnButtonState(*this, m);
    case WM_SETTEXT:
    case WM_SETFONT: return OnTextOrFont(*this, m);
    case WM_ENABLE: return OnEnable(*this, m);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return OnFocus(*this, m);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CAPTURECHANGED: return OnPress(*this, m);
    case WM_COMMAND:
    case CB_SHOWDROPDOWN:
    case CB_SETCURSEL: return OnComboChange(*this, m);
    case EM_SETREADONLY: return OnSetReadOnly(*this, m);
    default: return CallOriginal(m);
  }
}

bool EffectivelyEnabled(HWND hwnd) {
  for (HWND w = hwnd; w && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD); w = GetParent(w)) {
    if (!IsWindowEnabled(w)) return false;
  }
  return true;
}

bool IsExemptNow(const SkinContext& ctx, HWND hwnd) { return IsExempt(ControlTag(hwnd), ctx.settings.disableTag); }

bool AnswerCtlColor(SkinContext& ctx, UINT msg, HDC dc, HWND child, LRESULT& result) {
  if (!child || !dc) return false;
  // The edit field and list of a drop-down follow the drop-down (the list's
  // parent, as GetParent reports it, is the drop-down that owns it).
  HWND control = child;
  const std::wstring cls = win::ClassNameOf(child);
  const HWND parent = GetParent(child);
  const bool insideCombo = parent && CompareStringOrdinal(win::ClassNameOf(parent).c_str(), -1, L"ComboBox", -1, TRUE) == CSTR_EQUAL;
  if (insideCombo) control = parent;
  if (IsExemptNow(ctx, control)) return false;
  const Scheme& s = ctx.scheme;
  const bool editLike = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX || IsEditKind(cls) || insideCombo;
  if (editLike) {
    const bool skinEdits = ctx.settings.skinControls.Has(insideCombo ? ControlKind::Combo : ControlKind::Edit);
    if (!skinEdits && msg != WM_CTLCOLORLISTBOX) return false;
    const bool enabled = IsWindowEnabled(control) && EffectivelyEnabled(control);
    SetBkColor(dc, win::ToColorRef(enabled ? s.editBackground : s.disabledFace));
    SetTextColor(dc, win::ToColorRef(enabled ? s.text : s.disabledText));
    result = reinterpret_cast<LRESULT>(enabled ? ctx.editBrush.get() : ctx.disabledBrush.get());
    return true;
  }
  SetBkColor(dc, win::ToColorRef(s.face));
  SetTextColor(dc, win::ToColorRef(s.text));
  result = reinterpret_cast<LRESULT>(ctx.faceBrush.get());
  return true;
}

void InstallControl(SkinContext& ctx, HWND hwnd, ControlKind kind) {
  // The system menu belongs to the frame; every other kind is a control.
  if (kind == ControlKind::SystemMenu || ctx.controls.count(hwnd)) return;
  auto state = std::make_unique<ControlState>();
  state->context = &ctx;
  state->hwnd = hwnd;
  state->kind = kind;
  if (!win::Subclass<ControlState>::Install(hwnd, state.get())) return;
  ctx.controls.emplace(hwnd, std::move(state));
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

void RemoveControl(SkinContext& ctx, HWND hwnd) {
  auto it = ctx.controls.find(hwnd);
  if (it == ctx.controls.end()) return;
  win::Subclass<ControlState>::Remove(hwnd);
  ctx.controls.erase(it);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

}  // namespace skin
