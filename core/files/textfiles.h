// Text files: the run log line, writing to an open file or a stream (the
// protocol writers use these), reading a whole file, and settings values
// longer than one INI line can hold.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace ferian {

class TIniFile;
class TRuntime;

// Appends the text and CR LF to the run log Dolmex.log; an empty text writes an
// empty line. Does nothing while the log is off.
void WriteLog(const TRuntime& rt, std::string_view text);

// The invalid file handle: writing to it does nothing.
inline constexpr int kInvalidHandle = -1;

// Writes the text's bytes as they are (no line end) to an open file; nothing
// for an empty text or the invalid handle. Failures are not reported.
void WriteHandleText(int handle, std::string_view text);

// The code page a stream line is written in.
enum class TLineCodePage { Win1251, Dos866 };
// Whether control characters of a stream line become blanks (and the line is trimmed).
enum class TLineControls { Keep, Blank };

// Writes one line and CR LF to the stream.
void WriteStreamLine(std::ostream& stream, std::string_view text, TLineCodePage codePage,
                     TLineControls controls);

// The whole file as one text; empty when it cannot be opened or read, or is empty.
std::string LoadFileToString(std::string_view fileName);

// Long settings values: the value under its key K, and when longer than 2000
// characters continued under K1, K2, ... (at most 2000 characters each).
inline constexpr std::size_t kLongIniPiece = 2000;

// Replaces the value and all its old continuation keys. False when the file
// could not be written (memory holds the new value either way).
bool WriteLongIniString(TIniFile& ini, std::string_view section, std::string_view key, std::string_view value);
// The value with its continuation pieces up to the first missing or empty one;
// the default when K is missing; empty when section or key is empty.
std::string ReadLongIniString(const TIniFile& ini, std::string_view section, std::string_view key,
                              std::string_view def);
// Deletes K and its continuation keys (up to the first missing or empty one).
bool DeleteLongIniString(TIniFile& ini, std::string_view section, std::string_view key);

}  // namespace ferian
