/*
 * Moves text between memory and log, handles, streams, whole files and settings files. A long
 * settings value is split over numbered keys of one section: the writer clears the old pieces
 * before storing new ones, and the reader joins them until a piece is missing or empty.
 */
#include "core/files/textfiles.h"

#include <unistd.h>

#include <cerrno>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

void WriteLog(const TRuntime& rt, std::string_view text) { rt.log.Write(text); }

void WriteHandleText(int handle, std::string_view text) {
  if (text.empty() || handle < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was taken; any error
    // but an interrupted call drops the rest.
    const ssize_t put = ::write(handle, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

void WriteStreamLine(std::ostream& stream, std::string_view text, TLineCodePage codePage,
                     TLineControls controls) {
  // Control characters are blanked before CR LF is added, so the line end stays out of that step.
  std::string line = controls == TLineControls::Blank ? BlankControlChars(text) : std::string(text);
  if (codePage == TLineCodePage::Dos866) line = AnsiToOemText(line);
  line += "\r\n";
  stream.write(line.data(), static_cast<std::streamsize>(line.size()));
}

std::string LoadFileToString(std::string_view fileName) {
  std::string bytes;
  // An empty name, a failed read and an empty file all give the same empty text.
  if (fileName.empty() || !ReadWholeFile(fileName, bytes)) return {};
  return bytes;
}

namespace {

// Piece 0 has the plain key: "Note", "Note1", "Note2".
std::string PieceKey(std::string_view key, int piece) {
  return piece == 0 ? std::string(key) : std::string(key) + std::to_string(piece);
}

// Deletes the continuation keys; the caller has switched write-through off.
void DeletePieces(TIniFile& ini, std::string_view section, std::string_view key) {
  ini.DeleteKey(section, key);
  for (int piece = 1; !ini.ReadString(section, PieceKey(key, piece), "").empty(); ++piece)
    ini.DeleteKey(section, PieceKey(key, piece));
}

// Runs a group of changes with one rewrite of the file at the end.
template <typename Change>
bool InOneWrite(TIniFile& ini, Change change) {
  const bool writeThrough = ini.WriteThrough();
  ini.SetWriteThrough(false);
  change();
  ini.SetWriteThrough(writeThrough);
  // If write-through was already off, nothing is written here and the result is true; the caller
  // still has to call UpdateFile.
  return !writeThrough || ini.UpdateFile();
}

}  // namespace

bool DeleteLongIniString(TIniFile& ini, std::string_view section, std::string_view key) {
  if (section.empty() || key.empty()) return true;
  return InOneWrite(ini, [&] { DeletePieces(ini, section, key); });
}

bool WriteLongIniString(TIniFile& ini, std::string_view section, std::string_view key, std::string_view value) {
  if (section.empty() || key.empty()) return false;
  return InOneWrite(ini, [&] {
    // Without this, a value shrinking from three pieces to one would be read back with the old
    // second and third appended.
    DeletePieces(ini, section, key);
    std::size_t at = 0;
    int piece = 0;
    // The body runs at least once, so an empty value still stores its key.
    do {
      ini.WriteString(section, PieceKey(key, piece), value.substr(at, kLongIniPiece));
      at += kLongIniPiece;
      ++piece;
    } while (at < value.size());
  });
}

std::string ReadLongIniString(const TIniFile& ini, std::string_view section, std::string_view key,
                              std::string_view def) {
  if (section.empty() || key.empty()) return {};
  std::string value = ini.ReadString(section, key, def);
  if (value.empty()) return value;
  for (int piece = 1;; ++piece) {
    const std::string more = ini.ReadString(section, PieceKey(key, piece), "");
    if (more.empty()) break;
    value += more;
  }
  return value;
}

}  // namespace ferian
