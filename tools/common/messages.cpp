/*
 * Holds every user-facing text of the tools in English and Chinese and turns a message id into a
 * finished string. Each language is a table with one Row per Msg, in Msg order, so a lookup is a
 * plain array index; compile-time checks reject a table that is short, long or out of order. Say
 * picks the template of the current language and fills its {1} to {9} placeholders from its
 * arguments. The language is detected once when the program starts and a later SetLanguage call
 * replaces it. DisplayPath turns a path into printable text, writing control characters and bytes
 * that are not UTF-8 as \xNN.
 */
#include "common/messages.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include "platform/win/text.h"
#endif

namespace quarvel::common {
namespace {

// One table entry. The id is never used to search: it exists so that InOrder can prove at compile
// time that each row sits at the index of its own Msg.
struct Row {
  // Must equal the row's position in its table; the static_asserts below stop the build otherwise.
  Msg id;
  // A template whose {N} markers (N a single digit 1 to 9) Say replaces with its Nth argument. A
  // language may use them in any order or leave one out, as the Chinese Damaged row does by
  // putting {2} before {1}.
  const char* text;
};

// ---------------------------------------------------------------- English

constexpr Row kEnglish[] = {
    {Msg::ErrorLine, "{1}: error: {2}"},
    {Msg::WarningLine, "{1}: warning: {2}"},
    {Msg::TryHelp, "Try '{1} --help' for more information."},
    {Msg::OutOfMemory, "out of memory"},
    {Msg::PressAnyKey, "Press any key to close this window."},
    {Msg::DoneClosing, "Done. This window closes in {1} s; press any key to close it now."},
    {Msg::ProgressLine, "{1}: {2}%  {3} MB/s  {4} left"},
    {Msg::Summary, "{1} -> {2}: {3} -> {4} bytes (ratio {5}), {6} MB/s, {7} s"},
    {Msg::WordBlock, "block"},
    {Msg::WordFrame, "frame"},
    {Msg::Damaged, "damaged {1} {2}: {3}"},
    {Msg::StoredTooLong, "stored in {1} bytes, more than a {2}-byte {3} can take"},
    {Msg::StoredWrongLength, "stored as is in {1} bytes, not {2}"},
    {Msg::InflatesShort, "inflates to fewer than {1} bytes"},
    {Msg::InflatesLong, "inflates to more than {1} bytes"},
    {Msg::NotZlib, "not valid zlib data"},
    {Msg::NotDeflate, "not valid deflate data"},
    {Msg::VerifyFailed, "verification failed: {1}"},
    {Msg::VerifyHeader, "the written header names {1} image bytes, not {2}"},
    {Msg::VerifyShape, "{1} {2} of the output is out of the device shape: {3}"},
    {Msg::VerifyDamaged, "{1} {2} of the output: {3}"},
    {Msg::VerifyBytes, "{1} {2} of the output does not give back the input's bytes"},
    {Msg::VerifyImageSize, "the written image is {1} bytes, not {2}"},
    {Msg::VerifyImageBytes, "the image bytes of {1} {2} read back differ from what was decoded"},
    {Msg::RuleInShape, "in shape"},
    {Msg::RuleSeveralBlocks, "several deflate blocks"},
    {Msg::RuleStoredBlock, "stored deflate block"},
    {Msg::RuleRepeatAcross, "code-length repeat across the literal/distance boundary"},
    {Msg::RuleIncomplete, "incomplete Huffman code"},
    {Msg::RuleTooLong, "longer than the device's buffer"},
    {Msg::RuleMalformed, "not valid deflate data"},
    {Msg::CheckProblem, "{1} {2}: {3}, at byte {4}"},
    {Msg::CheckDamaged, "damaged ({1})"},
    {Msg::CheckLayout, "layout: {1}"},
    {Msg::CheckCount, "{1} {2}s: {3} in shape"},
    {Msg::CheckOutside, ", {1} outside ({2})"},
    {Msg::CheckRuleCount, "{1} with {2}"},
    {Msg::CheckDamagedCount, ", {1} damaged"},
    {Msg::CheckLayoutCount, ", {1} layout problem(s)"},
    {Msg::CheckPlays, ": this file plays on the device"},
    {Msg::CheckMayCrash, ": this file may crash on the device"},
    {Msg::CheckIsDamaged, ": this file is damaged"},
    {Msg::CheckStored, "{1} {2}s are stored uncompressed; damage inside them cannot be detected"},
    {Msg::CheckStoredOne, "1 {1} is stored uncompressed; damage inside it cannot be detected"},
    {Msg::CsoNotCso, "not a CSO file"},
    {Msg::CsoHeaderIncomplete, "truncated CSO file: the header is incomplete"},
    {Msg::CsoVersion2, "CSO version 2 is not supported"},
    {Msg::CsoUnknownVersion, "unknown CSO version {1}"},
    {Msg::CsoBadBlockSize, "bad block size {1} in the CSO header"},
    {Msg::CsoBadShift, "bad index shift {1} in the CSO header"},
    {Msg::CsoIndexTooBig, "truncated CSO file: the index of {1} blocks does not fit in the file"},
    {Msg::CsoTooLarge, "image too large for CSO"},
    {Msg::CsoBlock0InIndex, "damaged index: block 0 starts inside the index"},
    {Msg::CsoEndsBeforeStart, "damaged index: block {1} ends before it starts"},
    {Msg::CsoPastEnd, "truncated or damaged CSO file: block {1} lies past the end of the file"},
    {Msg::DaxTooShort, "not a DAX file: shorter than its 32-byte header"},
    {Msg::DaxNoSignature, "not a DAX file: no DAX signature"},
    {Msg::DaxUnknownVersion, "unsupported DAX version {1} (0 and 1 are known)"},
    {Msg::DaxTooManyAreas, "damaged DAX header: more non-compressed areas ({1}) than frames ({2})"},
    {Msg::DaxTablePastEnd, "damaged DAX file: its frame table ({1} frames) runs past the end of the file"},
    {Msg::DaxAreaPastEnd, "damaged DAX file: non-compressed area {1} (frame {2}, {3} frames) runs past the last frame"},
    {Msg::DaxFrameInTables, "damaged DAX file: frame 0 starts inside the header and tables"},
    {Msg::DaxFrameOutOfOrder, "damaged DAX file: frame {1} starts before frame {2} (positions out of order)"},
    {Msg::DaxFramePastEnd, "damaged DAX file: frame {1} runs past the end of the file"},
    {Msg::DaxPlainWrongLength, "damaged DAX file: frame {1} is stored as is but {2} bytes long, not {3}"},
    {Msg::DaxFrameTooLong, "damaged DAX file: frame {1} is stored in {2} bytes, more than {3}"},
    {Msg::DaxImage4GiB, "image of 4 GiB or more ({1} bytes): a DAX file holds images of at most 4294967295 bytes"},
    {Msg::DaxOutputPast4GiB,
     "the DAX file would pass 4 GiB at frame {1}, where its 32-bit frame positions end; the image does not compress "
     "enough"},
    {Msg::DaxStoredPast4GiB,
     "the DAX file would pass 4 GiB, where its 32-bit frame positions end: the frames kept uncompressed alone take {1} "
     "bytes"},
    {Msg::DaxLayoutAreas,
     "version 1 file with {1} non-compressed areas: current device readers copy those frames shifted by two bytes"},
    {Msg::DaxLayoutLongStream,
     "frame {1} is a zlib stream of {2} bytes in a version 1 file: some current device readers take it as stored as is"},
    {Msg::DaxLayoutGap,
     "frame {1} does not follow frame {2} directly: current device readers take a frame's length from the next "
     "position"},
    {Msg::FileCannotWrite, "cannot write: {1}"},
    {Msg::FileCannotRead, "cannot read: {1}"},
    {Msg::FileCannotOpen, "cannot open: {1}"},
    {Msg::FileCannotCreate, "cannot create: {1}"},
    {Msg::FileCannotReplace, "cannot replace: {1}"},
    {Msg::FileUnexpectedEnd, "unexpected end of file"},
    {Msg::FileStdout, "cannot write to standard output: give the name of a file (for a file named -, write {1})"},
    {Msg::FileStdin, "cannot read standard input: give the name of a file (for a file named -, write {1})"},
    {Msg::FileCannotReadBack, "cannot read back what was written"},
    {Msg::ReasonNoSuchFile, "no such file"},
    {Msg::ReasonInvalidName, "invalid file name"},
    {Msg::ReasonPermission, "permission denied"},
    {Msg::ReasonInUse, "file is in use"},
    {Msg::ReasonDiskFull, "disk full"},
    {Msg::ReasonWriteProtected, "write-protected"},
    {Msg::ReasonNotReady, "device not ready"},
    {Msg::ReasonIo, "input/output error"},
    {Msg::ReasonSystemError, "system error {1}"},
    {Msg::ReasonIsDirectory, "is a directory"},
    {Msg::ReasonReadOnlyFs, "read-only file system"},
    {Msg::ReasonTooLarge, "file too large"},
    {Msg::ReasonNameTooLong, "file name too long"},
    {Msg::ReasonTooManyLinks, "too many levels of symbolic links"},
    {Msg::ReasonDeviceName, "not a regular file (a device name)"},
    {Msg::ReasonDeviceOrPipe, "not a regular file (a device or pipe)"},
    {Msg::ReasonDevicePipeSocket, "not a regular file (a device, pipe or socket)"},
    {Msg::ReasonLinkNoPath, "the link names a file that has no path (deleted, or not a file)"},
    {Msg::ReasonReadOnlyFile, "access denied (read-only file)"},
    {Msg::ReasonUnknownSize, "not a file of known size"},
    {Msg::ReasonBecameLink, "the target became a symbolic link during the conversion"},
    {Msg::ReasonTempSwapped, "another file took the place of the temporary file {1}; the target is left as it was"},
    {Msg::ReasonTargetNotOurs,
     "another file took the place of the temporary file {1} and now stands at the target instead of the output"},
    {Msg::TempLeft, "the temporary file {1} could not be removed ({2})"},
    {Msg::AndThen, "{1}; {2}"},
    {Msg::ReasonStreamOrSystemFile, "not a file to replace (a stream such as /dev/stdout, or a file of /proc or /sys)"},
    {Msg::InflatesNoChecksum, "the zlib stream ends without its Adler-32 checksum"},
    {Msg::VerifyReadBack, "what was written reads back damaged: {1}; the target was not replaced"},
    {Msg::UsageCheckRepeated, "--check takes one file, given twice ('{1}' and '{2}'): check each file in a run of its own"},
    {Msg::ReasonSystemText, "{1} (system error {2})"},
    {Msg::ReasonQuota, "disk quota exceeded"},
    {Msg::ReasonBusy, "device or resource busy"},
    {Msg::ReasonTextBusy, "the file of a running program"},
    {Msg::ReasonCrossDevice, "on another file system"},
    {Msg::ReasonTooManyOpenFiles, "too many open files"},
    {Msg::ReasonNoDevice, "no such device"},
    {Msg::ReasonStale, "stale file handle (the network file system lost the file)"},
    {Msg::ReasonNotSupported, "not supported by the file system"},
    {Msg::ReasonExists, "file exists"},
    {Msg::ReasonNotEmpty, "folder not empty"},
    {Msg::ReasonTooManyHardLinks, "too many links to the file"},
    {Msg::ReasonNoLocks, "no locks available"},
    {Msg::ReasonTimedOut, "timed out"},
    {Msg::ReasonBrokenPipe, "broken pipe"},
    {Msg::ReasonTryAgain, "resource temporarily unavailable"},
    {Msg::ReasonInvalidArgument, "invalid argument"},
    {Msg::ReasonNetwork, "the network connection failed"},
    {Msg::UsageUnknownOption, "unknown option '{1}'"},
    {Msg::UsageThreads, "--threads needs a number from 1 to 256, not '{1}'"},
    {Msg::UsageLang, "--lang takes zh or en, not '{1}'"},
    {Msg::UsageCheckNeedsFile, "--check needs the file to check"},
    {Msg::UsageCheckAlone, "--check takes one file and nothing else"},
    {Msg::UsageCheckNoSwitch, "--check takes no other switch but --threads"},
    {Msg::SameFile, "input and output are the same file"},
    {Msg::CisoUsageArgs, "expected three arguments, LEVEL IN OUT (got {1})"},
    {Msg::CisoLevelRange, "1 (fastest) to 9 (smallest) to compress, 0 to decompress"},
    {Msg::UsageInEmpty, "IN is empty"},
    {Msg::UsageOutEmpty, "OUT is empty"},
    {Msg::CisoHelp,
     "Usage: ciso [OPTIONS] LEVEL IN OUT\n"
     "       ciso [OPTIONS] --check FILE\n"
     "Converts a disc image to the CSO format and back.\n"
     "\n"
     "  LEVEL         1 to 9: compress the image IN into the CSO file OUT\n"
     "                (1 fastest, 9 smallest)\n"
     "                0: decompress the CSO file IN (version 0 or 1) into the\n"
     "                image OUT\n"
     "  --check FILE  read the CSO file FILE (ours or anyone's), inflate every block\n"
     "                and check that the device's inflater reads it safely; one line\n"
     "                per problem, exit 0 when the file plays\n"
     "{1}\n"
     "OUT is written to a temporary file beside it, read back and checked block by\n"
     "block (every block in the device's shape and giving back the input), and\n"
     "replaces OUT only then.\n"
     "{2}"},
    {Msg::UsageBadLevel, "bad level '{1}': give {2}"},
    {Msg::MydaxUsageTwoLevels, "two different levels given"},
    {Msg::MydaxUsageDecompressSwitches, "-D decompresses and takes none of -V, -S, -L"},
    {Msg::MydaxUsageDecompressPaths, "-D needs two paths: the DAX file and the image to write"},
    {Msg::MydaxUsageNoLevel, "give -L<level> (1 to 9) to compress, or -D to decompress"},
    {Msg::MydaxUsageMissingPath, "missing path: compressing needs the image and the DAX file to write"},
    {Msg::MydaxUsageTooManyPaths, "too many paths: at most the image, the DAX file and the information file"},
    {Msg::MydaxUsageInfoEmpty, "INFO is empty"},
    {Msg::MydaxHelp,
     "Usage: mydax [OPTIONS] [-V] [-S] -L<level> IN OUT [INFO]\n"
     "       mydax [OPTIONS] -D IN OUT\n"
     "       mydax [OPTIONS] --check FILE\n"
     "Converts a disc image to the DAX format and back.\n"
     "\n"
     "  -L<level>     1 to 9: compress the image IN into the DAX file OUT\n"
     "                (1 fastest, 9 smallest)\n"
     "  -V            leave the frames of video files (.PMF) uncompressed: faster\n"
     "  -S            the same for audio files (.AT3, .OMA, .AA3)\n"
     "  INFO          also write an information file about the conversion\n"
     "  -D            decompress the DAX file IN (version 0 or 1) into the image OUT\n"
     "  --check FILE  read the DAX file FILE (ours or anyone's), inflate every frame\n"
     "                and check that the device reads it safely; one line per\n"
     "                problem, exit 0 when the file plays\n"
     "{1}\n"
     "OUT is written to a temporary file beside it, read back and checked frame by\n"
     "frame, and replaces OUT only then. mydax writes version 0 DAX files, frames\n"
     "back to back, which every device reader plays.\n"
     "{2}"},
    {Msg::MydaxLevelRange, "-L1 (fastest) to -L9 (smallest)"},
    {Msg::HelpShared,
     "  --threads=N   use N worker threads (default: one per processor core)\n"
     "  -q            quiet: no progress, no summary\n"
     "  -v            progress and summary even when stderr is not a console\n"
     "  --lang=zh|en  messages in Chinese or English (default: the user's language)\n"
     "  -h, --help    show this help and exit\n"
     "  --version     show the version and exit\n"
     "  --            end of options (for paths that begin with '-')\n"
     "Options may stand anywhere on the line.\n"},
    {Msg::HelpClosing,
     "Progress and the summary are shown when stderr is a console. Started in a\n"
     "console window of its own, the tool keeps the window open at the end: for\n"
     "{1} s after success (a key closes it at once), until a key after a failure.\n"
     "Exit status: 0 done, 1 failed (or --check found a problem), 2 bad arguments.\n"},
    {Msg::Version, "{1} {2} (Quarvel): disc images, ISO <-> {3}"},
    {Msg::MydaxInfoIsInput, "the information file is the input"},
    {Msg::MydaxInfoIsOutput, "the information file and the output are the same file"},
    {Msg::MydaxInfoIsTarget, "it is the DAX file itself"},
    {Msg::MydaxInfoNotWritten, "information file not written: {1}; the DAX image {2} is complete"},
    {Msg::NoteNoFileSystem, "no ISO 9660 file system found: {1} find no files, every frame is compressed"},
    {Msg::NoteNoFiles, "no {1} files in the image: every frame is compressed"},
    {Msg::NoteNoFilesFound, "no {1} files found"},
    {Msg::NoteKindVideo, "video"},
    {Msg::NoteKindAudio, "audio"},
    {Msg::NoteKindBoth, "video or audio"},
    {Msg::NoteDamaged, "the image's file system is damaged in places, some files may be missed"},
    {Msg::NoteTooMany, "too many files to walk; frames of files past the limit are compressed"},
    {Msg::InfoTitle, "DAX image information (mydax {1})"},
    {Msg::InfoSource, "Source:   {1}"},
    {Msg::InfoTarget, "Target:   {1}"},
    {Msg::InfoBytes, "          {1} bytes"},
    {Msg::InfoTargetBytes, "          {1} bytes, {2} of the source"},
    {Msg::InfoLevel, "Level:    {1}"},
    {Msg::InfoSwitches, "Switches: {1}"},
    {Msg::InfoSwitchNone, "none"},
    {Msg::InfoSwitchVideo, "-V (video files not compressed)"},
    {Msg::InfoSwitchAudio, "-S (audio files not compressed)"},
    {Msg::InfoFrames, "Frames:   {1} of 8192 bytes: {2} compressed, {3} stored uncompressed (video and audio)"},
    {Msg::InfoTime, "Time:     {1} s"},
    {Msg::InfoNote, "Note: {1}."},
    {Msg::InfoRuns, "Uncompressed runs of frames: {1}"},
    {Msg::InfoRun, "  run {1}: frames {2} to {3} ({4} frames)"},
    {Msg::InfoFile, "    {1}  ({2}, {3} bytes)"},
    {Msg::InfoVideo, "video"},
    {Msg::InfoAudio, "audio"},
};

// ---------------------------------------------------------------- Chinese

constexpr Row kChinese[] = {
    {Msg::ErrorLine, "{1}: 错误: {2}"},
    {Msg::WarningLine, "{1}: 警告: {2}"},
    {Msg::TryHelp, "运行“{1} --help”查看用法。"},
    {Msg::OutOfMemory, "内存不足"},
    {Msg::PressAnyKey, "按任意键关闭此窗口。"},
    {Msg::DoneClosing, "完成。{1} 秒后关闭此窗口，按任意键立即关闭。"},
    {Msg::ProgressLine, "{1}: {2}%  {3} MB/秒  还剩 {4}"},
    {Msg::Summary, "{1} -> {2}: {3} -> {4} 字节（压缩比 {5}），{6} MB/秒，用时 {7} 秒"},
    {Msg::WordBlock, "块"},
    {Msg::WordFrame, "帧"},
    {Msg::Damaged, "第 {2} {1}已损坏: {3}"},
    {Msg::StoredTooLong, "存储长度 {1} 字节，超出 {2} 字节的{3}所能容纳的大小"},
    {Msg::StoredWrongLength, "按原样存储，长度为 {1} 字节，应为 {2} 字节"},
    {Msg::InflatesShort, "解压后不足 {1} 字节"},
    {Msg::InflatesLong, "解压后超过 {1} 字节"},
    {Msg::NotZlib, "不是有效的 zlib 数据"},
    {Msg::NotDeflate, "不是有效的 deflate 数据"},
    {Msg::VerifyFailed, "校验失败: {1}"},
    {Msg::VerifyHeader, "写入的文件头记录的镜像大小为 {1} 字节，应为 {2} 字节"},
    {Msg::VerifyShape, "输出文件的第 {2} {1}不符合设备的格式要求: {3}"},
    {Msg::VerifyDamaged, "输出文件的第 {2} {1}: {3}"},
    {Msg::VerifyBytes, "输出文件的第 {2} {1}还原后与输入的数据不一致"},
    {Msg::VerifyImageSize, "写入的镜像为 {1} 字节，应为 {2} 字节"},
    {Msg::VerifyImageBytes, "第 {2} {1}读回的镜像数据与解压结果不一致"},
    {Msg::RuleInShape, "符合设备格式"},
    {Msg::RuleSeveralBlocks, "含多个 deflate 块"},
    {Msg::RuleStoredBlock, "含不压缩的 deflate 块"},
    {Msg::RuleRepeatAcross, "码长重复跨越了字面量/距离码表的边界"},
    {Msg::RuleIncomplete, "霍夫曼编码不完整"},
    {Msg::RuleTooLong, "超出设备缓冲区的长度"},
    {Msg::RuleMalformed, "不是有效的 deflate 数据"},
    {Msg::CheckProblem, "第 {2} {1}: {3}，位于第 {4} 字节"},
    {Msg::CheckDamaged, "已损坏（{1}）"},
    {Msg::CheckLayout, "文件结构: {1}"},
    {Msg::CheckCount, "共 {1} {2}: {3} 个符合设备格式"},
    {Msg::CheckOutside, "，{1} 个不符合（{2}）"},
    {Msg::CheckRuleCount, "{1} 个{2}"},
    {Msg::CheckDamagedCount, "，{1} 个已损坏"},
    {Msg::CheckLayoutCount, "，{1} 处文件结构问题"},
    {Msg::CheckPlays, ": 此文件可以在设备上正常运行"},
    {Msg::CheckMayCrash, ": 此文件在设备上可能导致游戏崩溃"},
    {Msg::CheckIsDamaged, ": 此文件已损坏"},
    {Msg::CheckStored, "有 {1} {2}未经压缩按原样存储，其中的损坏无法检测出来"},
    {Msg::CheckStoredOne, "有 1 {1}未经压缩按原样存储，其中的损坏无法检测出来"},
    {Msg::CsoNotCso, "不是 CSO 文件"},
    {Msg::CsoHeaderIncomplete, "CSO 文件不完整: 文件头残缺"},
    {Msg::CsoVersion2, "不支持 CSO 第 2 版格式"},
    {Msg::CsoUnknownVersion, "未知的 CSO 版本 {1}"},
    {Msg::CsoBadBlockSize, "CSO 文件头中的块大小 {1} 无效"},
    {Msg::CsoBadShift, "CSO 文件头中的索引位移 {1} 无效"},
    {Msg::CsoIndexTooBig, "CSO 文件不完整: {1} 个块的索引超出了文件长度"},
    {Msg::CsoTooLarge, "镜像太大，无法存为 CSO"},
    {Msg::CsoBlock0InIndex, "索引已损坏: 第 0 块的起点位于索引之内"},
    {Msg::CsoEndsBeforeStart, "索引已损坏: 第 {1} 块的终点在起点之前"},
    {Msg::CsoPastEnd, "CSO 文件不完整或已损坏: 第 {1} 块超出了文件末尾"},
    {Msg::DaxTooShort, "不是 DAX 文件: 长度不足 32 字节的文件头"},
    {Msg::DaxNoSignature, "不是 DAX 文件: 没有 DAX 标志"},
    {Msg::DaxUnknownVersion, "不支持的 DAX 版本 {1}（只支持 0 和 1）"},
    {Msg::DaxTooManyAreas, "DAX 文件头已损坏: 不压缩区域（{1} 个）多于帧数（{2} 帧）"},
    {Msg::DaxTablePastEnd, "DAX 文件已损坏: 帧表（{1} 帧）超出了文件末尾"},
    {Msg::DaxAreaPastEnd, "DAX 文件已损坏: 第 {1} 个不压缩区域（从第 {2} 帧起共 {3} 帧）超出了最后一帧"},
    {Msg::DaxFrameInTables, "DAX 文件已损坏: 第 0 帧的起点位于文件头和帧表之内"},
    {Msg::DaxFrameOutOfOrder, "DAX 文件已损坏: 第 {1} 帧的起点在第 {2} 帧之前（位置顺序错乱）"},
    {Msg::DaxFramePastEnd, "DAX 文件已损坏: 第 {1} 帧超出了文件末尾"},
    {Msg::DaxPlainWrongLength, "DAX 文件已损坏: 第 {1} 帧按原样存储，长度却为 {2} 字节，应为 {3} 字节"},
    {Msg::DaxFrameTooLong, "DAX 文件已损坏: 第 {1} 帧的存储长度为 {2} 字节，超过了 {3} 字节"},
    {Msg::DaxImage4GiB, "镜像达到或超过 4 GiB（{1} 字节）: DAX 文件最多只能容纳 4294967295 字节的镜像"},
    {Msg::DaxOutputPast4GiB, "DAX 文件将在第 {1} 帧处超过 4 GiB，超出了 32 位帧位置的范围: 此镜像的压缩率不够"},
    {Msg::DaxStoredPast4GiB, "DAX 文件将超过 4 GiB，超出了 32 位帧位置的范围: 仅不压缩的帧就要占用 {1} 字节"},
    {Msg::DaxLayoutAreas, "含 {1} 个不压缩区域的第 1 版文件: 当前的设备读取程序会把这些帧错位两个字节读出"},
    {Msg::DaxLayoutLongStream, "第 {1} 帧是第 1 版文件中长 {2} 字节的 zlib 流: 部分当前的设备读取程序会把它当作未压缩的帧"},
    {Msg::DaxLayoutGap, "第 {1} 帧没有紧接在第 {2} 帧之后: 当前的设备读取程序按下一帧的位置推算帧长"},
    {Msg::FileCannotWrite, "无法写入: {1}"},
    {Msg::FileCannotRead, "无法读取: {1}"},
    {Msg::FileCannotOpen, "无法打开: {1}"},
    {Msg::FileCannotCreate, "无法创建: {1}"},
    {Msg::FileCannotReplace, "无法替换: {1}"},
    {Msg::FileUnexpectedEnd, "文件意外结束"},
    {Msg::FileStdout, "不能写到标准输出: 请给出文件名（文件名就是 - 时请写成 {1}）"},
    {Msg::FileStdin, "不能从标准输入读取: 请给出文件名（文件名就是 - 时请写成 {1}）"},
    {Msg::FileCannotReadBack, "无法读回已写入的数据"},
    {Msg::ReasonNoSuchFile, "文件不存在"},
    {Msg::ReasonInvalidName, "文件名无效"},
    {Msg::ReasonPermission, "没有权限"},
    {Msg::ReasonInUse, "文件正被使用"},
    {Msg::ReasonDiskFull, "磁盘已满"},
    {Msg::ReasonWriteProtected, "磁盘写保护"},
    {Msg::ReasonNotReady, "设备未就绪"},
    {Msg::ReasonIo, "输入/输出错误"},
    {Msg::ReasonSystemError, "系统错误 {1}"},
    {Msg::ReasonIsDirectory, "这是一个文件夹"},
    {Msg::ReasonReadOnlyFs, "文件系统是只读的"},
    {Msg::ReasonTooLarge, "文件太大"},
    {Msg::ReasonNameTooLong, "文件名太长"},
    {Msg::ReasonTooManyLinks, "符号链接层数太多"},
    {Msg::ReasonDeviceName, "不是普通文件（是设备名）"},
    {Msg::ReasonDeviceOrPipe, "不是普通文件（是设备或管道）"},
    {Msg::ReasonDevicePipeSocket, "不是普通文件（是设备、管道或套接字）"},
    {Msg::ReasonLinkNoPath, "链接指向的文件没有路径（已删除或不是文件）"},
    {Msg::ReasonReadOnlyFile, "拒绝访问（只读文件）"},
    {Msg::ReasonUnknownSize, "不是大小已知的文件"},
    {Msg::ReasonBecameLink, "转换期间目标变成了符号链接"},
    {Msg::ReasonTempSwapped, "临时文件 {1} 被另一个文件顶替了；目标文件保持原样"},
    {Msg::ReasonTargetNotOurs, "临时文件 {1} 被另一个文件顶替了，现在位于目标位置的是那个文件，而不是转换结果"},
    {Msg::TempLeft, "临时文件 {1} 未能删除（{2}）"},
    {Msg::AndThen, "{1}；{2}"},
    {Msg::ReasonStreamOrSystemFile, "不是可替换的文件（是 /dev/stdout 之类的流，或 /proc、/sys 中的文件）"},
    {Msg::InflatesNoChecksum, "zlib 流缺少结尾的 Adler-32 校验和"},
    {Msg::VerifyReadBack, "写入的数据读回时已损坏: {1}；目标文件未被替换"},
    {Msg::UsageCheckRepeated, "--check 只接受一个文件，却给了两次（“{1}”和“{2}”）: 请每次运行只检查一个文件"},
    {Msg::ReasonSystemText, "系统错误 {2}（{1}）"},
    {Msg::ReasonQuota, "超出磁盘配额"},
    {Msg::ReasonBusy, "设备或资源忙"},
    {Msg::ReasonTextBusy, "是正在运行的程序的文件"},
    {Msg::ReasonCrossDevice, "位于另一个文件系统"},
    {Msg::ReasonTooManyOpenFiles, "打开的文件太多"},
    {Msg::ReasonNoDevice, "设备不存在"},
    {Msg::ReasonStale, "文件句柄已失效（网络文件系统丢失了该文件）"},
    {Msg::ReasonNotSupported, "文件系统不支持此操作"},
    {Msg::ReasonExists, "文件已存在"},
    {Msg::ReasonNotEmpty, "文件夹不是空的"},
    {Msg::ReasonTooManyHardLinks, "文件的链接数太多"},
    {Msg::ReasonNoLocks, "没有可用的锁"},
    {Msg::ReasonTimedOut, "操作超时"},
    {Msg::ReasonBrokenPipe, "管道已断开"},
    {Msg::ReasonTryAgain, "资源暂时不可用"},
    {Msg::ReasonInvalidArgument, "参数无效"},
    {Msg::ReasonNetwork, "网络连接失败"},
    {Msg::UsageUnknownOption, "未知的选项“{1}”"},
    {Msg::UsageThreads, "--threads 需要 1 到 256 之间的数字，而不是“{1}”"},
    {Msg::UsageLang, "--lang 只能是 zh 或 en，而不是“{1}”"},
    {Msg::UsageCheckNeedsFile, "--check 需要指定要检查的文件"},
    {Msg::UsageCheckAlone, "--check 只接受一个文件，不能带其他参数"},
    {Msg::UsageCheckNoSwitch, "--check 除 --threads 外不能与其他开关同用"},
    {Msg::SameFile, "输入和输出是同一个文件"},
    {Msg::CisoUsageArgs, "需要三个参数: 压缩级别 输入文件 输出文件（实际为 {1} 个）"},
    {Msg::CisoLevelRange, "1（最快）到 9（最小）压缩，0 解压"},
    {Msg::UsageInEmpty, "输入文件名为空"},
    {Msg::UsageOutEmpty, "输出文件名为空"},
    {Msg::CisoHelp,
     "用法: ciso [选项] 级别 输入 输出\n"
     "      ciso [选项] --check 文件\n"
     "在光盘镜像和 CSO 格式之间转换。\n"
     "\n"
     "  级别          1 到 9: 把镜像“输入”压缩为 CSO 文件“输出”（1 最快，9 最小）\n"
     "                0: 把 CSO 文件“输入”（第 0 或第 1 版）解压为镜像“输出”\n"
     "  --check 文件  读取任意来源的 CSO 文件，解压每一块，检查设备能否安全读取；\n"
     "                每个问题占一行，文件可在设备上正常运行时退出码为 0\n"
     "{1}\n"
     "输出先写入同一文件夹中的临时文件，读回并逐块校验（每块都符合设备的格式\n"
     "要求，且能还原出输入数据）后才替换输出文件。\n"
     "{2}"},
    {Msg::UsageBadLevel, "级别“{1}”无效: 请用 {2}"},
    {Msg::MydaxUsageTwoLevels, "给出了两个不同的级别"},
    {Msg::MydaxUsageDecompressSwitches, "-D 用于解压，不能与 -V、-S、-L 同用"},
    {Msg::MydaxUsageDecompressPaths, "-D 需要两个路径: DAX 文件和要写入的镜像"},
    {Msg::MydaxUsageNoLevel, "压缩请给出 -L<级别>（1 到 9），解压请用 -D"},
    {Msg::MydaxUsageMissingPath, "缺少路径: 压缩需要镜像文件和要写入的 DAX 文件"},
    {Msg::MydaxUsageTooManyPaths, "路径太多: 最多是镜像、DAX 文件和信息文件"},
    {Msg::MydaxUsageInfoEmpty, "信息文件名为空"},
    {Msg::MydaxHelp,
     "用法: mydax [选项] [-V] [-S] -L<级别> 输入 输出 [信息文件]\n"
     "      mydax [选项] -D 输入 输出\n"
     "      mydax [选项] --check 文件\n"
     "在光盘镜像和 DAX 格式之间转换。\n"
     "\n"
     "  -L<级别>      1 到 9: 把镜像“输入”压缩为 DAX 文件“输出”（1 最快，9 最小）\n"
     "  -V            视频文件（.PMF）的帧不压缩，直接存储: 转换更快\n"
     "  -S            音频文件（.AT3、.OMA、.AA3）同样处理\n"
     "  信息文件      另外写一个记录本次转换情况的文本文件\n"
     "  -D            把 DAX 文件“输入”（第 0 或第 1 版）解压为镜像“输出”\n"
     "  --check 文件  读取任意来源的 DAX 文件，解压每一帧，检查设备能否安全读取；\n"
     "                每个问题占一行，文件可在设备上正常运行时退出码为 0\n"
     "{1}\n"
     "输出先写入同一文件夹中的临时文件，读回并逐帧校验后才替换输出文件。mydax\n"
     "写出第 0 版 DAX 文件，各帧首尾相接，所有设备读取程序都能播放。\n"
     "{2}"},
    {Msg::MydaxLevelRange, "-L1（最快）到 -L9（最小）"},
    {Msg::HelpShared,
     "  --threads=N   使用 N 个工作线程（默认每个处理器核心一个）\n"
     "  -q            安静模式: 不显示进度和汇总\n"
     "  -v            即使标准错误不是控制台也显示进度和汇总\n"
     "  --lang=zh|en  用中文或英文显示信息（默认随用户的语言）\n"
     "  -h, --help    显示本帮助并退出\n"
     "  --version     显示版本并退出\n"
     "  --            选项到此结束（用于以“-”开头的路径）\n"
     "选项可以放在命令行的任何位置。\n"},
    {Msg::HelpClosing,
     "标准错误是控制台时显示进度和汇总。在单独的控制台窗口中运行时，结束后窗口保持\n"
     "打开: 成功后保持 {1} 秒（按任意键立即关闭），失败后直到按下任意键。\n"
     "退出码: 0 完成，1 失败（或 --check 发现问题），2 参数错误。\n"},
    {Msg::Version, "{1} {2} (Quarvel): 光盘镜像，ISO 与 {3} 互相转换"},
    {Msg::MydaxInfoIsInput, "信息文件就是输入文件"},
    {Msg::MydaxInfoIsOutput, "信息文件和输出文件是同一个文件"},
    {Msg::MydaxInfoIsTarget, "它就是 DAX 文件本身"},
    {Msg::MydaxInfoNotWritten, "信息文件未写入: {1}；DAX 镜像 {2} 已完整写好"},
    {Msg::NoteNoFileSystem, "没有找到 ISO 9660 文件系统: {1} 找不到任何文件，所有帧都会压缩"},
    {Msg::NoteNoFiles, "镜像中没有{1}文件: 所有帧都会压缩"},
    {Msg::NoteNoFilesFound, "没有找到{1}文件"},
    {Msg::NoteKindVideo, "视频"},
    {Msg::NoteKindAudio, "音频"},
    {Msg::NoteKindBoth, "视频或音频"},
    {Msg::NoteDamaged, "镜像的文件系统有损坏之处，可能漏掉部分文件"},
    {Msg::NoteTooMany, "文件太多，无法全部遍历；超出上限的文件所在的帧照常压缩"},
    {Msg::InfoTitle, "DAX 镜像信息（mydax {1}）"},
    {Msg::InfoSource, "源文件:   {1}"},
    {Msg::InfoTarget, "目标文件: {1}"},
    {Msg::InfoBytes, "          {1} 字节"},
    {Msg::InfoTargetBytes, "          {1} 字节，为源文件的 {2}"},
    {Msg::InfoLevel, "级别:     {1}"},
    {Msg::InfoSwitches, "开关:     {1}"},
    {Msg::InfoSwitchNone, "无"},
    {Msg::InfoSwitchVideo, "-V（不压缩视频文件）"},
    {Msg::InfoSwitchAudio, "-S（不压缩音频文件）"},
    {Msg::InfoFrames, "帧:       共 {1} 帧，每帧 8192 字节: {2} 帧压缩，{3} 帧不压缩存储（视频和音频）"},
    {Msg::InfoTime, "用时:     {1} 秒"},
    {Msg::InfoNote, "注意: {1}。"},
    {Msg::InfoRuns, "不压缩的连续帧段: {1} 段"},
    {Msg::InfoRun, "  第 {1} 段: 第 {2} 帧到第 {3} 帧（{4} 帧）"},
    {Msg::InfoFile, "    {1}  （{2}，{3} 字节）"},
    {Msg::InfoVideo, "视频"},
    {Msg::InfoAudio, "音频"},
};

// The number of messages, taken from the Count enumerator that ends Msg; both tables must have
// exactly this many rows.
constexpr size_t kCount = static_cast<size_t>(Msg::Count);
// Adding a Msg without a row in each table, or leaving a stray row behind after removing one,
// fails to compile here rather than reading past a table at run time.
static_assert(std::size(kEnglish) == kCount, "every message has an English text");
static_assert(std::size(kChinese) == kCount, "every message has a Chinese text");

// Evaluated by the compiler inside the static_asserts. It reads kCount rows, which the size
// asserts above guarantee exist, and requires the row at index i to carry id i. A swapped pair or
// a duplicate id makes it false.
constexpr bool InOrder(const Row* rows) {
  for (size_t i = 0; i < kCount; ++i)
    if (static_cast<size_t>(rows[i].id) != i) return false;
  return true;
}
// With this check passing, Template can return rows[id] without searching, and a message can never
// come out in the wrong wording because of its place in the table.
static_assert(InOrder(kEnglish), "English rows in the order of Msg");
static_assert(InOrder(kChinese), "Chinese rows in the order of Msg");

// Set by dynamic initialization at program start, from the user's environment. SetLanguage
// overwrites it, so any choice made there must happen before the messages it should affect are
// produced.
Language g_language = DetectLanguage();

// True when the locale value starts with "zh", so "zh_CN.UTF-8", "zh_TW" and plain "zh" all count,
// while "en_US.UTF-8" and a null pointer do not. A one-character value such as "z" gives a
// one-character substring and so is not equal. Marked maybe_unused because only the non-Windows
// branch of DetectLanguage calls it.
[[maybe_unused]] bool IsChineseLocale(const char* value) {
  return value && std::string_view(value).substr(0, 2) == "zh";
}

}  // namespace

// Decides the default language from the system. Only Chinese and English exist, so anything that
// is not recognized as Chinese falls back to English.
Language DetectLanguage() {
#ifdef _WIN32
  // The user's display language is asked first, so a Chinese user interface chooses Chinese
  // whatever the code page is.
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE) return Language::Chinese;
  // Otherwise the ANSI code page decides: a system set to one of the Chinese code pages listed
  // here still gets Chinese messages even when its interface language is another one.
  switch (GetACP()) {
    case 936:  // GBK
    case 950:  // Big5
    case 54936:
      return Language::Chinese;
    default:
      return Language::English;
  }
#else
  // The first of these that is set and not empty decides, as for gettext.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // Variables are tried in this order: LC_ALL, then LC_MESSAGES, then LANG. A variable that is
    // missing or set to an empty string is skipped and the next one is consulted.
    const char* value = std::getenv(name);
    // The first variable with a value ends the search. With LC_ALL=C and LANG=zh_CN.UTF-8 the
    // result is English, because LC_ALL decides before LANG is ever read.
    if (value && *value) return IsChineseLocale(value) ? Language::Chinese : Language::English;
  }
  // None of the three is set, or all of them are empty.
  return Language::English;
#endif
}

// Changes the language of every later Say call; text already produced keeps the language it was
// made in.
void SetLanguage(Language language) { g_language = language; }
// Returns the language that Say currently uses, whether it came from detection or from
// SetLanguage.
Language CurrentLanguage() { return g_language; }

// Takes the language as an argument instead of reading g_language, so a caller can fetch a
// template in a language other than the current one.
const char* Template(Msg id, Language language) {
  const size_t i = static_cast<size_t>(id);
  // An id at or past Count, such as Msg::Count itself or a value cast from an out-of-range
  // integer, gives an empty template, so Say then returns an empty string instead of reading
  // outside the table.
  if (i >= kCount) return "";
  // Any language other than Chinese uses the English table.
  return (language == Language::Chinese ? kChinese : kEnglish)[i].text;
}

// Fills the current language's template from args: {1} takes the first argument, {2} the second,
// and so on. For example, ErrorLine with args "ciso" and "out of memory" gives "ciso: error: out
// of memory".
std::string Say(Msg id, std::initializer_list<std::string> args) {
  // Reads g_language on each call, so a SetLanguage call takes effect for the very next message.
  const std::string_view t = Template(id, g_language);
  std::string out;
  // Room for the template plus a little, because the filled arguments usually lengthen the text;
  // the string still grows by itself when they are longer.
  out.reserve(t.size() + 32);
  for (size_t i = 0; i < t.size(); ++i) {
    // A placeholder is exactly three characters: an opening brace, one digit from 1 to 9, and a
    // closing brace. The test i + 2 < size keeps both lookahead reads inside the template. Text
    // such as "{10}" or "{x}" does not match and is copied unchanged, character by character.
    if (t[i] == '{' && i + 2 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9' && t[i + 2] == '}') {
      // Turns the digit into a zero-based argument index: '1' gives 0 and '9' gives 8.
      const size_t k = static_cast<size_t>(t[i + 1] - '1');
      // A placeholder that has no matching argument is dropped, so it adds nothing to the output.
      // An argument is inserted as it stands and is not scanned again, so an argument that
      // contains "{1}" keeps that text.
      if (k < args.size()) out += *(args.begin() + k);
      // Steps over the digit and the closing brace; together with the loop's own ++i, scanning
      // resumes just after the placeholder.
      i += 2;
    } else {
      // Characters outside placeholders are copied byte by byte, so multi-byte UTF-8 text in the
      // Chinese templates passes through intact.
      out += t[i];
    }
  }
  return out;
}

namespace {

// The length of the UTF-8 sequence at text[i], 0 when none starts there.
size_t Utf8Length(const std::string& text, size_t i) {
  // The lead byte; its value alone gives the length the sequence should have.
  const auto c = static_cast<unsigned char>(text[i]);
  // Lead bytes below 0x80 mean 1 byte, 0xC2 to 0xDF mean 2, 0xE0 to 0xEF mean 3, and 0xF0 to 0xF4
  // mean 4. Any other value gives 0: continuation bytes 0x80 to 0xBF standing alone, 0xC0 and
  // 0xC1, and 0xF5 and above.
  const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
  // A sequence cut short by the end of the text also gives 0; for example a lone 0xE4 as the last
  // byte.
  if (n == 0 || i + n > text.size()) return 0;
  // Each following byte must be a continuation byte, whose top two bits are 10; otherwise the lead
  // byte starts no sequence and the result is 0.
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Control characters (C0, DEL, C1) and bytes that are no UTF-8, as \xNN:
// a file name holding ESC ]0;TITLE BEL must not set the terminal's title,
// nor move its cursor or clear its screen.
std::string EscapeControls(const std::string& text) {
  // The output is at least as long as the input, because an escaped byte grows from one character
  // to four.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // 0 here means the byte at i is not the start of a complete UTF-8 sequence.
    size_t n = Utf8Length(text, i);
    // C0 controls (below 0x20, which includes tab and newline), DEL (0x7F), and the C1 controls
    // U+0080 to U+009F, which UTF-8 writes as 0xC2 followed by 0x80 to 0x9F. The n == 2 test comes
    // first, so text[i + 1] is read only when that byte is known to exist.
    const bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && n == 2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    // An invalid byte is escaped alone. A control is escaped as its whole sequence, so the C1
    // control 0xC2 0x9B becomes "\xc2\x9b".
    if (n == 0 || control) {
      // max(n, 1) escapes one byte when n is 0 and all n bytes of a control sequence otherwise.
      for (size_t k = 0; k < std::max<size_t>(n, 1); ++k) {
        static const char kHex[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(text[i + k]);
        // High nibble, then low nibble, in lowercase hex: ESC (0x1B) becomes the four characters
        // \x1b.
        out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      }
      // After an invalid byte the scan moves on by only one byte, so each following byte is judged
      // on its own; a truncated 0xE4 0xB8 at the end comes out as \xe4\xb8.
      i += std::max<size_t>(n, 1);
      continue;
    }
    // A valid sequence that is not a control is copied as it is, so Chinese and other printable
    // text stays readable.
    out.append(text, i, n);
    i += n;
  }
  return out;
}

}  // namespace

// The form of a path for messages: every character is kept except controls and bytes that are not
// UTF-8, which are written as \xNN.
std::string DisplayPath(const std::string& path) {
#ifdef _WIN32
  // On Windows the path goes through win::AnsiToWide and then win::WideToUtf8 before it is
  // escaped, so the escaping runs on the UTF-8 text those calls return.
  return EscapeControls(win::WideToUtf8(win::AnsiToWide(path)));
#else
  // Elsewhere the path's bytes are escaped directly, so a name in another encoding shows its
  // non-UTF-8 bytes as \xNN rather than sending them to the terminal raw.
  return EscapeControls(path);
#endif
}

}  // namespace quarvel::common
