/*
 * Converts the message to UTF-8 once, so what() returns a stable pointer.
 */
#include "platform/win/error.h"

#include "platform/win/text.h"

namespace win {

// utf8_ reads message_, which is declared first and so already holds the moved text.
Error::Error(std::wstring message) : message_(std::move(message)), utf8_(WideToUtf8(message_)) {}

}  // namespace win
