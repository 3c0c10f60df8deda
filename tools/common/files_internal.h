// What the three parts of the converters' file code share, and nothing
// outside them includes (in the manner of 7-Zip's CPP/Windows/FileIO and
// its POSIX twin, each platform in files of its own):
//
//   files.cpp        portable: memory sources and sinks, the read, write and
//                    read-back loops, holes for runs of zeros, temporary
//                    names, the interrupt clean-up table, same-file refusal
//   files_posix.cpp  POSIX: opening, creating, committing, links, signals
//   files_win.cpp    Win32 (8-bit "A" functions) on platform/win's owning
//                    handles: the same, device names, console events
//
// The platform parts define NativeFile, the owned open file (a file
// descriptor, or a HANDLE), and the functions declared under "platform
// part" below. Nothing here includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace quarvel::common::files_detail {

// The largest single read or write call.
inline constexpr size_t kMaxIo = size_t{1} << 30;

// "-" names standard input or output in many tools; the converters need
// files they can read at any offset and replace whole, so they refuse it
// instead of making or reading a file of that name by surprise.
inline bool IsDash(const std::string& path) { return path == "-"; }

// ------------------------------------------------------- temporary names
//
// The temporary file sits beside the file it will replace, under a short
// name of its own, so that it fits wherever the target's name fits:
//
//     .qv-TTTTTTTT-PPPP-IIII.tmp
//
// TTTTTTTT: eight hex digits from the target's file name (the same target
// gives the same digits), PPPP: the writing process's id in hex, IIII: the
// file's own identity on its volume (the inode number; the file index on
// Windows) in hex. A file is named so only once it exists, from what the
// system says its identity is: a name whose IIII is not the file's own was
// not given by a converter.
//
// A writer holds its temporary file locked (POSIX) or open without sharing
// (Windows) while it lives. A run that finds a file named so for its
// target, whose IIII is the file's identity, that nobody holds and that is
// no input of this process, removes it: a dead run's own file (killed, or
// the machine went down). Whether process PPPP lives decides nothing: ids
// are used again.

inline constexpr char kTempPrefix[] = ".qv-";
inline constexpr char kTempSuffix[] = ".tmp";

// The "TTTTTTTT" part: FNV-1a over the file name; with fold_case, letters
// folded to upper case first (Windows, where Game.cso and GAME.CSO are one
// file).
std::string NameTag(const std::string& name, bool fold_case);
std::string TempName(const std::string& tag, unsigned long long pid, unsigned long long identity);
// A name for the moment between creating the file and learning its
// identity: never taken for a temporary name (ParseTempName refuses it).
std::string FreshTempName(const std::string& tag, unsigned long long pid, unsigned attempt);
// True when name is a temporary name for the tag; *identity gets its IIII.
bool ParseTempName(const std::string& name, const std::string& tag, unsigned long long* identity);

// ----------------------------------------------------------------- inputs
//
// The identities (volume or device, inode or file index) of the files this
// process reads: the clean-up never removes one of them, whatever its name.

void NoteInput(unsigned long long volume, unsigned long long index);
bool IsInput(unsigned long long volume, unsigned long long index);

// ------------------------------------------------ interrupt clean-up table
//
// Temporary files alive right now, for the interrupt handlers. Fixed-size
// storage: a signal handler may neither allocate nor lock.

inline constexpr int kCleanupSlots = 8;

// Registers a temporary file's path; returns its slot (below kCleanupSlots),
// or -1 when the table is full or the path too long (the file then only
// goes with its owner).
int RegisterTemp(const std::string& path);
void UnregisterTemp(int slot);
// Calls remove(slot, path) for every registered file; safe in a signal
// handler when remove is.
void ForEachRegisteredTemp(void (*remove)(int slot, const char* path));

// ---------------------------------------------------------- platform part

// The open file a platform part owns: closed when destroyed.
struct NativeFile;

// Reads at most n bytes at offset; 0 only at the end of the file. Throws
// Error("cannot read: ...", path).
size_t ReadSome(NativeFile& file, uint64_t offset, void* buffer, size_t n, const std::string& path);
// Writes at most n > 0 bytes at offset, at least one. Throws Error("cannot
// write: ...", path), a full disk included.
size_t WriteSome(NativeFile& file, uint64_t offset, const void* data, size_t n, const std::string& path);

// Splits a path into its folder part, kept as written with its separator
// ("dir/", "C:", "" for the current folder), and the file name.
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace quarvel::common::files_detail
