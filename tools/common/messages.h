// What the converters say, in the user's language: one table of texts per
// language (messages.cpp), looked up by name. Texts are UTF-8 templates
// with {1} to {9} for the values put in; paths go in through DisplayPath.
//
// The language is Chinese when the user's interface language or ANSI code
// page is Chinese (Windows), or when LC_ALL, LC_MESSAGES or LANG begins with
// "zh" (elsewhere); English otherwise. --lang=zh|en decides instead.
#pragma once

#include <initializer_list>
#include <string>

namespace quarvel::common {

enum class Language { English, Chinese };

Language DetectLanguage();
void SetLanguage(Language language);
Language CurrentLanguage();

enum class Msg {
  // reporting
  ErrorLine,           // {1}: error: {2}
  WarningLine,         // {1}: warning: {2}
  TryHelp,
  OutOfMemory,
  PressAnyKey,
  DoneClosing,         // done; the window closes in {1} s
  ProgressLine,        // {1} tool {2} percent {3} MB/s {4} time left
  Summary,             // in, out, in bytes, out bytes, ratio, MB/s, seconds
  // blocks
  WordBlock,
  WordFrame,
  Damaged,             // damaged {1} {2}: {3}
  StoredTooLong,       // stored in {1} bytes, more than a {2}-byte {3} can take
  StoredWrongLength,   // stored as is in {1} bytes, not {2}
  InflatesShort,
  InflatesLong,
  NotZlib,
  NotDeflate,
  VerifyFailed,        // verification failed: {1}
  VerifyHeader,
  VerifyShape,         // {1} {2} of the output is out of the device shape: {3}
  VerifyDamaged,       // {1} {2} of the output: {3}
  VerifyBytes,         // {1} {2} of the output does not give back the input's bytes
  VerifyImageSize,
  VerifyImageBytes,
  // device shape
  RuleInShape,
  RuleSeveralBlocks,
  RuleStoredBlock,
  RuleRepeatAcross,
  RuleIncomplete,
  RuleTooLong,
  RuleMalformed,
  // --check
  CheckProblem,        // {1} {2}: {3}, at byte {4}
  CheckDamaged,        // damaged ({1})
  CheckLayout,         // layout: {1}
  CheckCount,          // {1} {2}s: {3} in shape
  CheckOutside,        // , {1} outside ({2})
  CheckRuleCount,      // {1} × rule
  CheckDamagedCount,
  CheckLayoutCount,
  CheckPlays,
  CheckMayCrash,
  CheckIsDamaged,
  CheckStored,         // {1} {2}s stored uncompressed: damage unseen
  CheckStoredOne,      // the same for one {1}
  // CSO
  CsoNotCso,
  CsoHeaderIncomplete,
  CsoVersion2,
  CsoUnknownVersion,
  CsoBadBlockSize,
  CsoBadShift,
  CsoIndexTooBig,
  CsoTooLarge,
  CsoBlock0InIndex,
  CsoEndsBeforeStart,
  CsoPastEnd,
  // DAX
  DaxTooShort,
  DaxNoSignature,
  DaxUnknownVersion,
  DaxTooManyAreas,
  DaxTablePastEnd,
  DaxAreaPastEnd,
  DaxFrameInTables,
  DaxFrameOutOfOrder,
  DaxFramePastEnd,
  DaxPlainWrongLength,
  DaxFrameTooLong,
  DaxImage4GiB,
  DaxOutputPast4GiB,
  DaxStoredPast4GiB,
  DaxLayoutAreas,
  DaxLayoutLongStream,
  DaxLayoutGap,
  // files
  FileCannotWrite,
  FileCannotRead,
  FileCannotOpen,
  FileCannotCreate,
  FileCannotReplace,
  FileUnexpectedEnd,
  FileStdout,
  FileStdin,
  FileCannotReadBack,
  ReasonNoSuchFile,
  ReasonInvalidName,
  ReasonPermission,
  ReasonInUse,
  ReasonDiskFull,
  ReasonWriteProtected,
  ReasonNotReady,
  ReasonIo,
  ReasonSystemError,
  ReasonIsDirectory,
  ReasonReadOnlyFs,
  ReasonTooLarge,
  ReasonNameTooLong,
  ReasonTooManyLinks,
  ReasonDeviceName,
  ReasonDeviceOrPipe,
  ReasonDevicePipeSocket,
  ReasonLinkNoPath,
  ReasonReadOnlyFile,
  ReasonUnknownSize,
  ReasonBecameLink,
  ReasonTempSwapped,    // another file took the place of the temporary file {1}
  ReasonTargetNotOurs,  // ... and now stands at the target
  TempLeft,             // the temporary file {1} could not be removed ({2})
  AndThen,              // {1}; {2}
  ReasonStreamOrSystemFile,
  InflatesNoChecksum,
  VerifyReadBack,       // what was written reads back damaged: {1}; ...
  UsageCheckRepeated,   // --check given twice ('{1}' and '{2}')
  ReasonSystemText,     // the system's own text {1} of error {2}
  ReasonQuota,
  ReasonBusy,
  ReasonTextBusy,
  ReasonCrossDevice,
  ReasonTooManyOpenFiles,
  ReasonNoDevice,
  ReasonStale,
  ReasonNotSupported,
  ReasonExists,
  ReasonNotEmpty,
  ReasonTooManyHardLinks,
  ReasonNoLocks,
  ReasonTimedOut,
  ReasonBrokenPipe,
  ReasonTryAgain,
  ReasonInvalidArgument,
  ReasonNetwork,
  // command lines
  UsageUnknownOption,
  UsageThreads,
  UsageLang,
  UsageCheckNeedsFile,
  UsageCheckAlone,
  UsageCheckNoSwitch,
  SameFile,
  CisoUsageArgs,
  CisoLevelRange,      // what a LEVEL may be (UsageBadLevel)
  UsageInEmpty,
  UsageOutEmpty,
  CisoHelp,            // {1} HelpShared, {2} HelpClosing
  UsageBadLevel,       // bad level {1}: give {2} (the tool's level range)
  MydaxUsageTwoLevels,
  MydaxUsageDecompressSwitches,
  MydaxUsageDecompressPaths,
  MydaxUsageNoLevel,
  MydaxUsageMissingPath,
  MydaxUsageTooManyPaths,
  MydaxUsageInfoEmpty,
  MydaxHelp,           // {1} HelpShared, {2} HelpClosing
  MydaxLevelRange,
  HelpShared,          // the options both tools have
  HelpClosing,         // console behaviour ({1} seconds) and exit status
  Version,             // {1} tool {2} version {3} format
  MydaxInfoIsInput,
  MydaxInfoIsOutput,
  MydaxInfoIsTarget,
  MydaxInfoNotWritten,
  // -V / -S notes
  NoteNoFileSystem,
  NoteNoFiles,
  NoteNoFilesFound,
  NoteKindVideo,
  NoteKindAudio,
  NoteKindBoth,
  NoteDamaged,
  NoteTooMany,
  // the information file
  InfoTitle,
  InfoSource,
  InfoTarget,
  InfoBytes,
  InfoTargetBytes,
  InfoLevel,
  InfoSwitches,
  InfoSwitchNone,
  InfoSwitchVideo,
  InfoSwitchAudio,
  InfoFrames,
  InfoTime,
  InfoNote,
  InfoRuns,
  InfoRun,
  InfoFile,
  InfoVideo,
  InfoAudio,
  Count
};

// The text of `id` in the current language with {1}.. replaced by args.
std::string Say(Msg id, std::initializer_list<std::string> args = {});
// The bare template in a given language (tests).
const char* Template(Msg id, Language language);

// A path as shown in a message (UTF-8): on Windows converted from the ANSI
// code page the system gives paths in; elsewhere as it is. Control
// characters and bytes that are no UTF-8 are shown as \xNN, so that a
// file name never acts on the terminal.
std::string DisplayPath(const std::string& path);

}  // namespace quarvel::common
