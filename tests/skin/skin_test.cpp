// The skin on a window like the program's: which windows and controls it
// takes over, what their pixels show, and that the controls still behave.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

#include "AALabel.h"
#include "BannerSettings.h"
#include "SkinData.h"
#include "platform/win/window.h"
#include "test_window.h"

namespace {

using bannertest::Blue;
using bannertest::Green;
using bannertest::PrintClient;
using bannertest::Red;

// Every expectation reads its colours from the same settings object the skin is built from, so the
// tests follow whatever scheme those settings hold.
const skin::Scheme& Scheme() { return quarvel::SkinData1Settings().scheme; }

// Compares two packed colours one channel at a time, and each of red, green and blue must be
// within `tolerance`. With the default of 6, a pixel whose red differs by 7 fails even when green
// and blue match exactly.
bool Near(std::uint32_t p, std::uint32_t q, int tolerance = 6) {
  return std::abs(Red(p) - Red(q)) <= tolerance && std::abs(Green(p) - Green(q)) <= tolerance &&
         std::abs(Blue(p) - Blue(q)) <= tolerance;
}

// Counts the pixels within `tolerance` of a colour. The tests use the count as a presence measure:
// 0 means the colour is absent, and a count above a threshold means it covers some area. The
// looser default of 24 allows for antialiased edges, where colours blend.
int CountNear(const aafont::Picture& p, std::uint32_t colour, int tolerance = 24) {
  int n = 0;
  for (auto px : p.pixels) n += Near(px, colour, tolerance) ? 1 : 0;
  return n;
}

// The skin reads this tag when asked about a control, not once at activation, as the re-tagging
// checks in the first test show.
void SetTag(HWND hwnd, int tag) {
  win::SetWindowTag(hwnd, tag);
}

// A window with one control of each kind the program has, and the skin.
struct SkinnedWindow {
  // System commands caught by the window procedure, with their low four bits masked off. The
  // caption-button test compares them in order.
  std::vector<UINT> sysCommands;
  // One entry for each WM_COMMAND that carries a child's handle, holding the sender and its
  // notification code.
  std::vector<std::pair<HWND, UINT>> clicks;
  // Members are initialised in declaration order. The window exists before form, label and
  // controls take its handle, and the skin, declared last, is built only after every control
  // exists.
  bannertest::TestWindow window{L"Skin test", WS_OVERLAPPEDWINDOW,
                                [this](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) {
                                  // Swallowing WM_SYSCOMMAND with result 0 means a caption click
                                  // never really closes, maximises or minimises the test window.
                                  if (msg == WM_SYSCOMMAND) {
                                    sysCommands.push_back(static_cast<UINT>(wp & 0xFFF0));
                                    r = 0;
                                    return true;
                                  }
                                  // Menus and accelerators send WM_COMMAND with a zero lParam, so
                                  // only control notifications are recorded; the message still
                                  // falls through to default handling.
                                  if (msg == WM_COMMAND && lp) clicks.emplace_back(reinterpret_cast<HWND>(lp), HIWORD(wp));
                                  return false;
                                }};
  // A stock object, so it is never deleted; Make hands it to every control.
  HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HWND form = window.Handle();
  aafont::TAALabel label{form, quarvel::AALabel1Settings()};
  HWND button = Make(form, L"Button", L"Start", BS_PUSHBUTTON | WS_TABSTOP, 232, 296, 75, 25);
  // Same kind and size as `button`, but the constructor tags it so the skin leaves it alone; its
  // pixels are the unskinned reference.
  HWND exempt = Make(form, L"Button", L"Plain", BS_PUSHBUTTON, 320, 296, 75, 25);
  HWND check = Make(form, L"Button", L"Option", BS_AUTOCHECKBOX | WS_TABSTOP, 20, 210, 119, 20);
  // A read-only edit asks its parent for colours through WM_CTLCOLORSTATIC, which the background
  // test uses to see that it keeps its own field colour.
  HWND edit = Make(form, L"Edit", L"C:\\a.iso", ES_READONLY | ES_AUTOHSCROLL, 8, 256, 297, 21, WS_EX_CLIENTEDGE);
  HWND combo = Make(form, L"ComboBox", L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 136, 296, 73, 200);
  // The group box is created disabled, and groupCheck is its child rather than the form's, so that
  // check box is enabled itself but sits inside a disabled parent.
  HWND group = Make(form, L"Button", L"Group", BS_GROUPBOX | WS_DISABLED, 8, 152, 401, 51);
  HWND groupCheck = Make(group, L"Button", L"Inside", BS_AUTOCHECKBOX, 22, 20, 119, 20);
  // Both auto radio buttons have the form as parent, so clicking one clears the other.
  HWND radioOn = Make(form, L"Button", L"On", BS_AUTORADIOBUTTON, 20, 60, 89, 17);
  HWND radioOff = Make(form, L"Button", L"Off", BS_AUTORADIOBUTTON, 160, 60, 89, 17);
  // A constructed skin is not active yet (the last test shows this); Activate in the constructor
  // turns it on after tags and states are set.
  skin::TSkinData skin{form, quarvel::SkinData1Settings()};

  SkinnedWindow() {
    SetTag(exempt, 199);
    SendMessageW(groupCheck, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(radioOn, BM_SETCHECK, BST_CHECKED, 0);
    // The combo box has no sort style, so the items keep this order and index 0 is "9".
    for (const wchar_t* s : {L"9", L"8", L"7"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    skin.Activate();
    ShowWindow(form, SW_SHOW);
    // Pumping lets the paint and size messages queued by Activate and ShowWindow run before any
    // test reads pixels or regions.
    bannertest::PumpFor(100);
  }

  // Makes a visible child with no control ID and gives it the stock font; lParam 0 asks for no
  // redraw at that point.
  HWND Make(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
            DWORD ex = 0) {
    HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    return c;
  }
};

TEST(Skin, TakesOverTheWindowAndItsControls) {
  SkinnedWindow w;
  EXPECT_TRUE(w.skin.Active());
  EXPECT_TRUE(w.skin.HasSkinnedFrame(w.form));
  // ControlTag is streamed only on failure, to show which control was refused.
  for (HWND c : {w.button, w.check, w.edit, w.combo, w.group, w.groupCheck, w.radioOn}) {
    EXPECT_TRUE(w.skin.IsSkinnedControl(c)) << skin::ControlTag(c);
  }
  // Tag 199 leaves 99: not skinned. The banner's and label's own windows are
  // no control kind of the skin.
  EXPECT_FALSE(w.skin.IsSkinnedControl(w.exempt));
  EXPECT_FALSE(w.skin.IsSkinnedControl(w.label.Handle()));
  // A Tag set later counts from then on.
  SetTag(w.button, 99);
  EXPECT_FALSE(w.skin.IsSkinnedControl(w.button));
  SetTag(w.button, 0);
  EXPECT_TRUE(w.skin.IsSkinnedControl(w.button));
}

TEST(Skin, FaceColourBehindEverything) {
  SkinnedWindow w;
  RECT rc;
  GetClientRect(w.form, &rc);
  win::Surface erased(rc.right, rc.bottom);
  // Erases the form's background into an offscreen surface the size of its client area, so the
  // check does not depend on what is on screen.
  SendMessageW(w.form, WM_ERASEBKGND, reinterpret_cast<WPARAM>(erased.Dc()), 0);
  // Flushes batched GDI drawing so it has reached the surface bits before they are read.
  GdiFlush();
  // The bits are row-major with a stride of rc.right, so this is pixel (3, 120). That point lies
  // left of every button, edit and box made here (the leftmost starts at x 8), so only erased
  // background shows there. The mask drops the top byte.
  EXPECT_EQ(erased.Bits()[120 * rc.right + 3] & 0xFFFFFF, Scheme().face);
  // The label asks its parent for its background: the face colour now.
  EXPECT_EQ(w.label.BackgroundColour(), Scheme().face);
  // Read-only edits keep a white field; plain statics get the face.
  HDC dc = GetDC(w.form);
  // Asks the form for the brush it returns for a child, then repacks the brush's COLORREF (red in
  // the lowest byte) as red, green, blue from high to low. For example, 0x00332211 becomes
  // 0x112233.
  auto brushColour = [&](UINT msg, HWND child) {
    LOGBRUSH lb{};
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(w.form, msg, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(child)));
    GetObjectW(brush, sizeof(lb), &lb);
    return static_cast<skin::Rgb>((GetRValue(lb.lbColor) << 16) | (GetGValue(lb.lbColor) << 8) | GetBValue(lb.lbColor));
  };
  EXPECT_EQ(brushColour(WM_CTLCOLORSTATIC, w.edit), Scheme().editBackground);
  EXPECT_EQ(brushColour(WM_CTLCOLORSTATIC, w.label.Handle()), Scheme().face);
  ReleaseDC(w.form, dc);
}

TEST(Skin, PushButtonsShowFocusAndDisabledState) {
  SkinnedWindow w;
  const aafont::Picture plain = PrintClient(w.button);
  // Rounded corner on the face colour, the skin's border along the edge.
  EXPECT_TRUE(Near(plain.At(0, 0), Scheme().face, 40));
  EXPECT_GT(CountNear(plain, Scheme().buttonBorder, 20), 50);
  EXPECT_GT(CountNear(plain, Scheme().text, 90), 5);  // the caption
  const aafont::Picture unskinned = PrintClient(w.exempt);
  // Both buttons have the same size, so their pixel vectors compare one to one.
  EXPECT_NE(unskinned.pixels, plain.pixels);

  SetFocus(w.button);
  const aafont::Picture focused = PrintClient(w.button);
  // Focus must add more than 100 accent-coloured pixels over the unfocused drawing.
  EXPECT_GT(CountNear(focused, Scheme().accent, 30), CountNear(plain, Scheme().accent, 30) + 100);

  EnableWindow(w.button, FALSE);
  const aafont::Picture disabled = PrintClient(w.button);
  // Disabled means no accent, a grey caption and no pixel of the normal text colour.
  EXPECT_EQ(CountNear(disabled, Scheme().accent, 30), 0);
  EXPECT_GT(CountNear(disabled, Scheme().disabledText, 40), 5);
  EXPECT_EQ(CountNear(disabled, Scheme().text, 40), 0);
}

TEST(Skin, ChecksLookDisabledInsideADisabledGroup) {
  SkinnedWindow w;
  // groupCheck is itself enabled; only its parent group box is disabled.
  const aafont::Picture inside = PrintClient(w.groupCheck);
  const aafont::Picture outside = PrintClient(w.check);
  // Checked but unusable: the mark in grey, no accent, the caption greyed.
  EXPECT_EQ(CountNear(inside, Scheme().accent, 30), 0);
  EXPECT_GT(CountNear(inside, Scheme().disabledText, 30), 5);
  // The grey drawing leaves the control's real state unchanged: it is still checked.
  EXPECT_EQ(SendMessageW(w.groupCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
  // Enabling the group gives the mark its colour.
  EnableWindow(w.group, TRUE);
  const aafont::Picture enabled = PrintClient(w.groupCheck);
  EXPECT_GT(CountNear(enabled, Scheme().accent, 40), 5);
  // An unchecked box has no mark.
  EXPECT_EQ(CountNear(outside, Scheme().accent, 40), 0);
}

TEST(Skin, RadioButtonsShowTheirCheck) {
  SkinnedWindow w;
  EXPECT_GT(CountNear(PrintClient(w.radioOn), Scheme().accent, 40), 5);
  EXPECT_EQ(CountNear(PrintClient(w.radioOff), Scheme().accent, 40), 0);
}

TEST(Skin, ControlsKeepTheirBehaviour) {
  SkinnedWindow w;
  // BM_CLICK goes through the control's own procedure, so the check toggles and the parent gets
  // BN_CLICKED as it would for a real click.
  SendMessageW(w.check, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(w.check, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_FALSE(w.clicks.empty());
  EXPECT_EQ(w.clicks.back(), std::make_pair(w.check, static_cast<UINT>(BN_CLICKED)));
  // Radio buttons of one parent stay one group.
  SendMessageW(w.radioOff, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(w.radioOff, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(w.radioOn, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The drop-down's text and list.
  EXPECT_EQ(SendMessageW(w.combo, CB_GETCOUNT, 0, 0), 3);
  wchar_t text[8];
  // With selection 0, the edit part shows the first item added.
  GetWindowTextW(w.combo, text, 8);
  EXPECT_STREQ(text, L"9");
  // Every control is still visible to the program after state changes.
  for (HWND c : {w.button, w.check, w.radioOn, w.radioOff}) EXPECT_TRUE(IsWindowVisible(c));
}

TEST(Skin, CaptionButtonsRunTheirCommands) {
  SkinnedWindow w;
  RECT wr;
  GetWindowRect(w.form, &wr);
  RECT cr;
  GetClientRect(w.form, &cr);
  // Converts the client rectangle to screen coordinates, so the gap between wr.top and cr.top is
  // the frame's top part.
  MapWindowPoints(w.form, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  // With a frame top at 100 and a client top at 130, y is 116: the middle of that band plus one.
  const int y = (wr.top + cr.top) / 2 + 1;  // the middle of the title bar
  auto hit = [&](int x) { return SendMessageW(w.form, WM_NCHITTEST, 0, MAKELPARAM(x, y)); };
  EXPECT_EQ(hit((wr.left + wr.right) / 2), HTCAPTION);
  int closeX = -1, maxX = -1, minX = -1;
  // Scans from the right edge leftward, so the first hit of each code is that button's rightmost
  // column. Moving 4 pixels left puts the click inside the button rather than on its edge.
  for (int x = wr.right - 1; x > wr.left; --x) {
    const LRESULT h = hit(x);
    if (h == HTCLOSE && closeX < 0) closeX = x - 4;
    if (h == HTMAXBUTTON && maxX < 0) maxX = x - 4;
    if (h == HTMINBUTTON && minX < 0) minX = x - 4;
  }
  ASSERT_GT(closeX, 0);
  ASSERT_GT(maxX, 0);
  ASSERT_GT(minX, 0);
  EXPECT_GT(closeX, maxX);
  EXPECT_GT(maxX, minX);
  // Ten pixels right of the client's left edge on screen, at title-bar height.
  EXPECT_EQ(hit(cr.left + 10), HTSYSMENU);  // the icon

  // Presses in the non-client area, then releases with a client-area WM_LBUTTONUP whose point is
  // converted by ScreenToClient.
  auto click = [&](int x, LRESULT code) {
    SendMessageW(w.form, WM_NCLBUTTONDOWN, static_cast<WPARAM>(code), MAKELPARAM(x, y));
    POINT pt{x, y};
    ScreenToClient(w.form, &pt);
    SendMessageW(w.form, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  };
  click(closeX, HTCLOSE);
  click(maxX, HTMAXBUTTON);
  click(minX, HTMINBUTTON);
  // The commands arrive in click order; the handler swallowed each one, so the window is still
  // there for the next click.
  EXPECT_EQ(w.sysCommands, (std::vector<UINT>{SC_CLOSE, SC_MAXIMIZE, SC_MINIMIZE}));

  // Pressed, then released outside the button: nothing happens.
  w.sysCommands.clear();
  // The press is on the close button, but the move and release are at client point (10, 10), away
  // from it.
  SendMessageW(w.form, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(closeX, y));
  SendMessageW(w.form, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  SendMessageW(w.form, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(w.sysCommands.empty());
}

TEST(Skin, RoundedTopCornersSquareBottom) {
  SkinnedWindow w;
  // An empty region for GetWindowRgn to copy the window's region into.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(w.form, rgn), ERROR);
  RECT wr;
  GetWindowRect(w.form, &wr);
  const int width = wr.right - wr.left, height = wr.bottom - wr.top;
  // Window regions are relative to the window's top-left corner, so these two points are the top
  // corners.
  EXPECT_FALSE(PtInRegion(rgn, 0, 0));
  EXPECT_FALSE(PtInRegion(rgn, width - 1, 0));
  EXPECT_TRUE(PtInRegion(rgn, width / 2, 0));
  EXPECT_TRUE(PtInRegion(rgn, 0, height - 1));
  EXPECT_TRUE(PtInRegion(rgn, width - 1, height - 1));
  DeleteObject(rgn);
}

TEST(Skin, SystemMenuIsDrawnByTheSkin) {
  SkinnedWindow w;
  HMENU menu = GetSystemMenu(w.form, FALSE);
  ASSERT_NE(menu, nullptr);
  // A HIWORD of TRUE marks the popup as the window menu; the skin gets the chance to convert its
  // items before they are inspected.
  SendMessageW(w.form, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
  int ownerDrawn = 0, items = GetMenuItemCount(menu);
  ULONG_PTR closeData = 0;
  for (int i = 0; i < items; ++i) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
    // Counts the owner-drawn items and keeps the close item's item data, which the measure and
    // draw messages must carry.
    if (mii.fType & MFT_OWNERDRAW) {
      ++ownerDrawn;
      if (mii.wID == SC_CLOSE) closeData = mii.dwItemData;
    }
  }
  EXPECT_GE(ownerDrawn, 3);
  ASSERT_NE(closeData, 0u);
  // The fields in order are control type, control ID, item ID, width, height and item data; the
  // skin fills in width and height.
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, SC_CLOSE, 0, 0, closeData};
  EXPECT_TRUE(SendMessageW(w.form, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)));
  EXPECT_GT(mis.itemWidth, 30u);
  EXPECT_GE(mis.itemHeight, 18u);

  // Draws the selected close item into a surface of exactly the measured size; its first pixel
  // must be the highlight colour.
  win::Surface s(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;
  dis.itemID = SC_CLOSE;
  dis.itemState = ODS_SELECTED;
  // For menu items this field holds the menu handle.
  dis.hwndItem = reinterpret_cast<HWND>(menu);
  dis.hDC = s.Dc();
  dis.rcItem = RECT{0, 0, static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
  dis.itemData = closeData;
  EXPECT_TRUE(SendMessageW(w.form, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)));
  GdiFlush();
  EXPECT_TRUE(Near(s.Bits()[0] & 0xFFFFFF, Scheme().menuHighlight, 2));
}

// Returning TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for every other
// message leaves it to default dialog handling.
INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(Skin, SystemDialogsGetTheFrameOnly) {
  SkinnedWindow w;
  // A dialog of the system's dialog class, created after the skin is on.
  struct alignas(4) Template {
    DLGTEMPLATE dlg;
    WORD menu, cls, title;
    alignas(4) DLGITEMTEMPLATE item;
    WORD itemClass[2], itemTitle, extra;
  } t{};
  t.dlg.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.dlg.cdit = 1;
  t.dlg.cx = 120;
  t.dlg.cy = 60;
  t.item.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
  t.item.x = 10;
  t.item.y = 10;
  t.item.cx = 50;
  t.item.cy = 14;
  t.item.id = IDOK;
  // 0xFFFF means a predefined class ordinal follows instead of a class name.
  t.itemClass[0] = 0xFFFF;
  t.itemClass[1] = 0x0080;  // Button
  // A modeless dialog owned by the form, so the active skin can see it as it is created.
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &t.dlg, w.form, DialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  bannertest::PumpFor(50);
  EXPECT_TRUE(w.skin.HasSkinnedFrame(dialog));
  // The dialog gets the skinned frame, but its controls stay the system's.
  EXPECT_FALSE(w.skin.IsSkinnedControl(GetDlgItem(dialog, IDOK)));
  DestroyWindow(dialog);
  // Once the dialog is destroyed, its old handle is no longer counted as skinned.
  EXPECT_FALSE(w.skin.HasSkinnedFrame(dialog));
}

TEST(Skin, OffUntilActivatedAndGoneWhenDestroyed) {
  bannertest::TestWindow window;
  HWND button = CreateWindowExW(0, L"Button", L"x", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 50, 20,
                                window.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  {
    // The skin lives only in this block, so the region check below runs after its destructor.
    skin::TSkinData skin(window.Handle(), quarvel::SkinData1Settings());
    EXPECT_FALSE(skin.HasSkinnedFrame(window.Handle()));
    skin.Activate();
    EXPECT_TRUE(skin.HasSkinnedFrame(window.Handle()));
    EXPECT_TRUE(skin.IsSkinnedControl(button));
  }
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(window.Handle(), rgn), ERROR);  // no region left behind
  DeleteObject(rgn);

  // An inactive skin does nothing.
  skin::SkinSettings off = quarvel::SkinData1Settings();
  off.active = false;
  skin::TSkinData idle(window.Handle(), off);
  // With `active` false, Activate leaves the skin off and the window untouched.
  idle.Activate();
  EXPECT_FALSE(idle.Active());
  EXPECT_FALSE(idle.HasSkinnedFrame(window.Handle()));
}

}  // namespace
