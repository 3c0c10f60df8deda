// Finding a face that can show a text: the faces with Chinese glyphs that
// the window's texts fall back to, and the check that a font holds every
// character of a text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/handles.h"

namespace win {

// Faces with Chinese glyphs, sans-serif first: those of Windows, then those
// of other systems (Wine uses what the machine has).
const std::vector<std::wstring>& ChineseFaces();

// Whether the system has a scalable (anti-aliasing) face of this name,
// English or local.
bool HasScalableFace(HDC dc, const std::wstring& face);

// Whether the font has a glyph for every character of the text; control
// characters and surrogate halves are not asked about.
bool HoldsEveryCharacter(HDC dc, HFONT font, std::wstring_view text);

// A font like `base` that holds every character of `sample`: the base when
// it does, otherwise the base in the first of ChineseFaces() that does, and
// the base when none does.
UniqueFont FontHolding(const LOGFONTW& base, std::wstring_view sample);

}  // namespace win
