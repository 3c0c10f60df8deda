// TAAFadeText: a strip of the window that shows its text lines one at a time,
// each fading in over the one before, in the named styles its tags choose.
// It paints itself, takes no input and no focus, and drives itself with two
// timers of the thread that owns it. Its place, size and styles are given
// at 96 DPI; it stands and draws at the DPI of its window, and again at a
// new one when its window changes DPI (WM_DPICHANGED_AFTERPARENT).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "aa_render.h"
#include "aa_rules.h"
#include "platform/win/window.h"

namespace aafont {

// The texts of the inserting labels as the system gives them: the
// registered owner (or the logged-on user), organisation, the application
// title, the date and time in the user's formats.
std::string SystemLabelText(LabelKind kind, const std::string& applicationTitle);

class TAAFadeText {
 public:
  static constexpr UINT_PTR kFadeTimer = 1;  // one fade step
  static constexpr UINT_PTR kLineTimer = 2;  // the next line

  // Creates the banner's window in the parent's client area, showing its
  // background until Start.
  TAAFadeText(HWND parent, FadeTextSettings settings);
  ~TAAFadeText();
  TAAFadeText(const TAAFadeText&) = delete;
  TAAFadeText& operator=(const TAAFadeText&) = delete;

  // Called once the window holding the banner has been built: when active,
  // the banner fades from its background to the first line and goes on by
  // itself.
  void Start();

  HWND Handle() const { return hwnd_; }
  const FadeTextSettings& Settings() const { return settings_; }

  // Replaces the millisecond clock (tests drive the fade through it) and the
  // source of the label texts (the system's, with the program's file name as
  // the application title, until replaced).
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  void SetLabelTexts(LabelTextSource texts) { texts_ = std::move(texts); }

  // What is on the screen now, and which line it is fading to or showing.
  const win::Surface& Shown() const { return *shown_; }
  // The DPI it is drawn at.
  win::Dpi Dpi() const { return dpi_; }
  std::size_t CurrentLine() const { return currentLine_; }
  bool Fading() const { return fading_; }

  // Messages of the banner's window (win::ObjectWindowProc).
  static constexpr win::WindowLink<TAAFadeText> kLink{L"Quarvel.AAFadeText"};
  LRESULT OnMessage(const win::Message& m);

 private:
  void NextLine();
  void FadeStep();
  // Stands and draws at the DPI from now on; the line that was fading in
  // shows at once.
  void ChangeDpi(win::Dpi dpi);
  std::shared_ptr<const Picture> PictureOf(const PreparedLine& line);
  std::int64_t Now() const;

  FadeTextSettings settings_;
  LineSequence sequence_;
  HWND hwnd_ = nullptr;
  win::Dpi dpi_;
  std::optional<win::Surface> shown_;
  std::shared_ptr<const Picture> background_, from_, to_;
  std::optional<PreparedLine> line_;  // the line `to_` shows
  std::map<std::tuple<std::string, std::size_t, int>, std::shared_ptr<const Picture>> cache_;
  std::int64_t fadeStart_ = 0;
  std::size_t currentLine_ = 0;
  bool fading_ = false;
  bool started_ = false;
  std::function<std::int64_t()> clock_;
  LabelTextSource texts_;
};

}  // namespace aafont
