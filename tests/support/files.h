// Whole files for the tests, by 8-bit paths as the converters take them
// (the ANSI code page on Windows, through the "A" functions, so that a
// Chinese name in code page 936 reaches the file it names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::test {

using Bytes = std::vector<std::uint8_t>;

// The file's bytes; a file that cannot be opened reads as empty (the
// comparison that follows says what is missing).
Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);

// Creates or empties the file and writes all of it. Throws
// std::runtime_error naming the path when that fails.
void WriteBytes(const std::string& path, const Bytes& data);
void WriteText(const std::string& path, const std::string& text);

// True when the path names a file or folder.
bool Exists(const std::string& path);

}  // namespace quarvel::test
