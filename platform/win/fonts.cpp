/*
 * Picks a face for a text by asking GDI, one character at a time, whether a font has a glyph for
 * it. FontHolding first checks the base font in a memory DC. It then tries the base with each face
 * of ChineseFaces in order and keeps the first that passes.
 */
#include "platform/win/fonts.h"

namespace win {

const std::vector<std::wstring>& ChineseFaces() {
  static const std::vector<std::wstring> faces = {L"Microsoft YaHei",  L"SimHei",
                                                  L"WenQuanYi Micro Hei", L"Noto Sans CJK SC",
                                                  L"Source Han Sans SC", L"SimSun"};
  return faces;
}

bool HasScalableFace(HDC dc, const std::wstring& face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // lstrcpynW copies at most LF_FACESIZE - 1 characters and always terminates, so a long name is
  // cut off instead of overrunning the array.
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(
      dc, &lf,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM data) -> int {
        if (type & RASTER_FONTTYPE) return 1;  // bitmap faces do not anti-alias
        *reinterpret_cast<bool*>(data) = true;
        // Returning 0 stops the enumeration at the first scalable match; the result comes back
        // through the bool passed as data.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

bool HoldsEveryCharacter(HDC dc, HFONT font, std::wstring_view text) {
  if (text.empty()) return true;
  Selected selected(dc, font);
  std::vector<WORD> glyphs(text.size());
  // GGI_MARK_NONEXISTING_GLYPHS makes a missing glyph come back as 0xFFFF instead of the index of
  // the default glyph.
  if (GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // GetGlyphIndicesW looks at single UTF-16 units, so a surrogate half has no glyph of its own
    // to check.
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) continue;
    if (glyphs[i] == 0xFFFF) return false;
  }
  return true;
}

UniqueFont FontHolding(const LOGFONTW& base, std::wstring_view sample) {
  UniqueFont font(CreateFontIndirectW(&base));
  UniqueDc dc(CreateCompatibleDC(nullptr));
  // Without a DC nothing can be checked, so the base font is returned unchecked; an empty sample
  // passes at once.
  if (!dc || HoldsEveryCharacter(dc.get(), font.get(), sample)) return font;
  for (const std::wstring& face : ChineseFaces()) {
    LOGFONTW lf = base;
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    UniqueFont candidate(CreateFontIndirectW(&lf));
    // A candidate that fails is freed by its UniqueFont at the end of this iteration.
    if (candidate && HoldsEveryCharacter(dc.get(), candidate.get(), sample)) return candidate;
  }
  return font;
}

}  // namespace win
