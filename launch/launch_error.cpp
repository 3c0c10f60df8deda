/*
 * Keeps the UTF-16 text and a UTF-8 copy made at construction, which what() returns.
 */
#include "launch/launch.h"
#include "launch/win_text.h"

namespace quarvel {

LaunchError::LaunchError(std::wstring text) : text_(std::move(text)), utf8_(win::ToUtf8(text_)) {}

const std::wstring& LaunchError::Text() const { return text_; }

const char* LaunchError::what() const noexcept { return utf8_.c_str(); }

}  // namespace quarvel
