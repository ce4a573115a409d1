#pragma once
// Media-file checks and small file helpers: the physical form of a media file
// (line lengths, line ends, illegal blank bytes, sign columns of the amounts),
// file-name parts, emptiness, splitting a list into numbered files, listing
// and deleting the files of a folder, and the two registry values that the
// check and upload programs hand over.
//
// File names are paths of the file system; "\" separators are taken as "/",
// and a name that differs from the file on disk only in the case of its
// letters finds it. Messages carry the name as given.

#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"

#include <cstddef>
#include <iosfwd>
#include <string>

// Moves the unread rest of buf (from pos) to its front and appends the next
// block, at most block bytes, read from in; pos becomes 0. Gives the bytes
// added: a file is read this way a block at a time, so that its size does not
// decide the memory its reader takes.
std::size_t ReadNextBlock(std::istream& in, std::string& buf, std::size_t& pos, std::size_t block = 1 << 20);

// True when every line of FileName is exactly LineLength bytes long, ends in
// CR LF (or LF CR) and holds no NUL or TAB byte; otherwise shows the error box
// of the first failing line and gives False. A missing file gives False
// without a message; an empty file passes.
bool ChkFileLength(const std::string& FileName, int LineLength);
// The same test on the bytes of FileName already read (data), for a caller
// that reads the file once for all its work; FileName names it in the box.
bool ChkFileLengthOf(const std::string& FileName, const std::string& data, int LineLength);

// The sign-column tests of the return and schedule files (TET, T01), the
// year-end adjustment file (T07) and the fixed-asset refund file (T08). Each
// gives True for a file of another extension. A missing file raises
// vkr::EInOutError.
bool ChkSignBit(const std::string& FileName);
bool ChkSignBitT07(const std::string& FileName);
bool ChkSignBitT08(const std::string& FileName);

// True when every line, trimmed at both ends, is exactly 226 bytes long. A
// missing file raises vkr::EInOutError.
bool FnChkT07_Cerect(const std::string& PsFileName);

// True when the file is missing or empty; with ShowError it then says so and
// sets GisEmptyTxt.
bool FileIsEmpty(const std::string& FullName, bool ShowError);

// "C:\x\12345678.TXT.B64" gives "12345678"; a name without "." gives "".
std::string GetFirstFileName(const std::string& FilePath);
// The eight bytes before the last "." (never reaching into the folder), the
// "." and what follows: the bare name of a media file "<BAN>.<ext>".
std::string GetFileNameWithOutPath(const std::string& FullFileName);
// The bytes after the last "." ("" when there is none).
std::string GetFileExt(const std::string& FileName);

// Writes slStrs into the text files isFileName + "1", "2", …, starting the
// next part after every iiSplitCount-th line (from the second line on). A
// count below 1 keeps every line in the first part. Returns 0.
int StringsSplit(const TArrayString& slStrs, const std::string& isFileName, int iiSplitCount);

// Fills stlPath with sPathSR + name for every plain file of the folder
// (folders and hidden files are left out), in name order. Nothing happens
// when stlPath is null.
void PdGetFileFromDirs(const std::string& sPathSR, TArrayString* stlPath);
// Deletes every file of the folder whose full path contains sContainWord
// (every file when it is blank) and logs each to gUpLoadLogFile.
void PdDelFiles(const std::string& sPathSR, const std::string& sContainWord);

// The period being uploaded, for the upload program.
void AddDataYMToReg(const std::string& DataYM);
// Forgets the fingerprint of a checked file.
void DelCRCFromReg(const std::string& sValue);
