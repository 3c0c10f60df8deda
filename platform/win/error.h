// An error with a message for the user, in wide text: the window shows the
// message in its error box; what() is its UTF-8 for everyone else. The
// message carries no closing full stop of its own: the error box adds it.
#pragma once

#include <exception>
#include <string>

namespace win {

class Error : public std::exception {
 public:
  explicit Error(std::wstring message);
  const std::wstring& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::wstring message_;
  std::string utf8_;
};

}  // namespace win
