/*
 * Writes protocol bytes through a buffered temporary file that gets its real name only at the end,
 * and gathers from a document tree what the writers print. A writer calls Create, then the Write
 * methods, then Close; errors on the way are latched, so only the results of Create and Close need
 * checking. The walker drives three callbacks over the tree and shares one stop flag across the
 * recursion. The escaping and wording helpers keep no state, and SaveProtocolFile hands the tree
 * to the writer of the chosen form.
 */
#include "core/run/protocol_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/startup/msgbox.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/documents/xmldoc.h"

namespace ferian {

// ---- the output file --------------------------------------------------------------

namespace {
// Write tests the size after appending, so the buffer may pass 65536 bytes by the length of the
// last piece.
constexpr std::size_t kFlushSize = 1 << 16;
}

TProtocolFile::~TProtocolFile() {
  // A file never closed (the writer gave up) is no protocol: only the
  // temporary file goes.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tempPath_.c_str());
  }
}

bool TProtocolFile::Create(const std::string& path) {
  target_ = path;
  const std::string name = ExtractFileName(path);
  if (name.empty()) {
    Fail(EISDIR);
    return false;
  }
  // A device, FIFO or folder in the protocol's place is never replaced.
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link is let through, and the later rename replaces
  // the link and not the file it points to.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    Fail(EEXIST);
    error_ = "not a regular file";
    return false;
  }
  // The protocol is written beside its place under a temporary name, created
  // exclusively, and takes its name only when complete: the calling program
  // never reads a cut protocol, nor the previous run's as this run's result.
  std::string pattern = ExtractFilePath(path) + "." + name + ".XXXXXX";
  // mkstemp fills in the XXXXXX within pattern, so the real name is known only after the call. The
  // same folder keeps the later rename within one file system.
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    // errno is taken before DeleteOneFile, whose own system calls could overwrite it.
    Fail(errno);
    DeleteOneFile(target_);  // a stale protocol of the same name must not pass for this run's
    return false;
  }
  tempPath_ = pattern;
  tempRegistered_.Register(tempPath_, TStopPathKind::File);
  ::fchmod(fd_, 0644);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  return true;
}

// Only the first error is kept, since later ones are usually its consequences.
void TProtocolFile::Fail(int err) {
  if (failed_) return;
  failed_ = true;
  error_ = std::strerror(err);
}

// After a failure the bytes are dropped silently; the writers go on unchecked and learn of it from
// Close.
void TProtocolFile::Write(std::string_view bytes) {
  if (failed_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushSize) Flush();
}

void TProtocolFile::WriteLine(std::string_view bytes) {
  Write(bytes);
  Write("\r\n");
}

void TProtocolFile::WriteTextLine(std::string_view text, bool dos866) {
  std::string line(text);
  // CR and LF turn into blanks too, so one call gives exactly one line: "a", CR, LF, "b" becomes
  // "a", two blanks, "b". The unsigned cast keeps Cyrillic bytes, negative in a signed char, from
  // counting as controls.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  line = Trim(line);
  if (dos866) line = AnsiToOemText(line);
  WriteLine(line);
}

void TProtocolFile::Flush() {
  if (failed_ || fd_ < 0) {
    buffer_.clear();
    return;
  }
  std::size_t done = 0;
  // write may take only part: of 65536 bytes it may accept 4096, and the next round starts at
  // offset 4096. A call interrupted before writing anything is simply repeated.
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

bool TProtocolFile::Close(bool passLastStopTest) {
  // A repeated Close does no work and gives the earlier result again.
  if (fd_ < 0) return !failed_;
  Flush();
  // EINVAL and EROFS mean that the file cannot be synced at all, which is no write error.
  if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
  if (::close(fd_) != 0 && !failed_) Fail(errno);
  // From here the destructor has nothing to do, so the temporary file must be renamed or unlinked
  // below.
  fd_ = -1;
  {
    // A run stopped by a signal gives its protocol no name; the signals wait
    // from that test to the end of the rename.
    const TStopSignalsHeld held;
    if (!failed_ && StopSignal() != 0) Fail(EINTR);
    if (!failed_ && ::rename(tempPath_.c_str(), target_.c_str()) != 0) Fail(errno);
    // This run's protocol is no earlier one for a stop to remove; the run's
    // own protocol whole under its name ends the run as one that wrote it.
    if (!failed_) ReleaseStopFile(target_);
    if (!failed_ && passLastStopTest) PassLastStopTest();
    // Unlinked while still registered and with the signals held, so no stop can fall between the
    // removal and the release.
    if (failed_) ::unlink(tempPath_.c_str());
    tempRegistered_.Release();
  }
  if (failed_) DeleteOneFile(target_);
  return !failed_;
}

// ---- the tree -----------------------------------------------------------------------

int CountProtocolFindings(const TProtocolDoc& root) {
  int n = root.Errors ? root.Errors->DocErrorCount() : 0;
  for (const auto& d : root.Linked) n += CountProtocolFindings(d);
  return n;
}

void CollectHdrErrors(const TProtocolDoc& root, std::vector<const THdrError*>& out) {
  if (root.Errors) root.Errors->CopyHdrErrors(out);
  for (const auto& d : root.Linked) CollectHdrErrors(d, out);
}

void CollectXmlErrors(const TProtocolDoc& root, std::vector<const TXMLError*>& out) {
  if (root.Errors) root.Errors->CopyXmlErrors(out);
  for (const auto& d : root.Linked) CollectXmlErrors(d, out);
}

namespace {

void CollectSaveNotices(const TProtocolDoc& doc, std::vector<std::string>& texts) {
  // Texts are compared whole and kept in the order of first appearance, so documents carrying the
  // same notice add it once.
  if (!doc.SaveNotice.empty() && std::find(texts.begin(), texts.end(), doc.SaveNotice) == texts.end())
    texts.push_back(doc.SaveNotice);
  for (const auto& d : doc.Linked) CollectSaveNotices(d, texts);
}

}  // namespace

std::vector<std::string> SaveNoticeLines(const TProtocolDoc& root) {
  std::vector<std::string> texts, lines;
  CollectSaveNotices(root, texts);
  for (const std::string& text : texts) {
    std::size_t at = 0;
    // Empty pieces are skipped: "A", CR LF, CR LF, "B" gives at = 0, 3, 5 and the lines "A" and
    // "B". After the last piece at is size + 2, which ends the loop; at equal to size, after a
    // closing CR LF, adds nothing.
    while (at <= text.size()) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      if (end > at) lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
  }
  return lines;
}

std::vector<const TDocError*> SortedFindings(const TProtocolDoc& doc, const TSortOptions& sort) {
  std::vector<const TDocError*> list;
  if (doc.Errors) doc.Errors->CopySortedDocErrors(list, sort);
  return list;
}

// ---- the walk -------------------------------------------------------------------------

TProtocolWalker::TProtocolWalker(TRuntime& rt, const TProtocolDoc& root, const TSortOptions& sort,
                                 bool withModels)
    : rt_(rt), root_(root), sort_(sort), withModels_(withModels) {}

TProtocolWalker::~TProtocolWalker() {
  if (shown_) FreeCheckForm(rt_);
}

void TProtocolWalker::ShowProgress() {
  ShowCheckForm(rt_, false, "Сохранение результатов"_w, "", "", CountProtocolFindings(root_));
  shown_ = true;
}

// The flag latches: once set, PollAbort is not asked again and every level of the recursion sees
// the stop.
bool TProtocolWalker::Poll() {
  if (stopped_) return true;
  stopped_ = PollAbort(rt_);
  return stopped_;
}

void TProtocolWalker::Walk(const TBegin& begin, const TFinding& finding, const TEnd& end) {
  // Only the addresses are kept. The callers' temporaries live until Walk returns, so the pointers
  // must not be used after it.
  begin_ = &begin;
  finding_ = &finding;
  end_ = &end;
  WalkDoc(root_, true);
}

void TProtocolWalker::WalkDoc(const TProtocolDoc& doc, bool isMain) {
  SetCheckLabel2(rt_, "Документ "_w + doc.ShortName);
  const bool section = HasSection(doc) || (withModels_ && doc.HasModel);
  if (section) {
    const auto findings = SortedFindings(doc, sort_);
    // The full number of findings goes to both callbacks, even when a stop cuts the loop short, so
    // begin and end decide alike whether there is a table.
    const int count = static_cast<int>(findings.size());
    (*begin_)(doc, isMain, count);
    for (const TDocError* e : findings) {
      // A break and not a return, because the end callback must still close the section.
      if (Poll()) break;
      (*finding_)(doc, *e);
      StepCheckProgress(rt_, 1);
    }
    (*end_)(doc, count);
  }
  for (const auto& linked : doc.Linked) {
    if (Poll()) return;
    WalkDoc(linked, false);
  }
}

// ---- shared pieces ----------------------------------------------------------------------

std::string ProtocolBoxText(const TDocError& e) {
  if (e.GoodsLabel.empty()) return e.BoxLabel;
  return e.BoxLabel + " [" + e.GoodsLabel + "]";
}

std::string ProtocolRequiredText(std::string_view required) {
  // Only a value that is exactly this one byte is the clear marker; a longer text containing it
  // passes unchanged.
  if (required == "\x01") return "<Очистить>"_w;
  return std::string(required);
}

std::string LevelWord(int level) {
  switch (level) {
    case 1: return "Ошибка"_w;
    case 2: return "Предупреждение"_w;
    case 3: return "Замечание"_w;
    case 4: return "Ошибка ЭД-2"_w;
    case 5: return "Критическая Ошибка"_w;
    // An unknown level gives an empty text, which the callers test for: the text forms leave the
    // line out, the others print a filler.
    default: return {};
  }
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source, so the ampersands of inserted entities are not escaped again:
  // "a<b&c" becomes "a&lt;b&amp;c".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string RtfEscape(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (b > 127) {
      // A byte above 127 becomes a backslash, an apostrophe and two hex digits: 0xC0 gives 12 and
      // 0, hence \'c0. The reader decodes it by the code page named in the file's head.
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b < 32) {
      out += ' ';  // a line break inside a cell would end the RTF line
    } else {
      out += c;
    }
  }
  return out;
}

bool ProtocolIsGuid(std::string_view text) { return IsGuidText(text); }

void ReportProtocolError(TRuntime& rt, const std::string& path, const std::string& message) {
  ShowMessageBox(rt, "Ошибка создания файла "_w + path + ": " + message, TMsgKind::Error);
  rt.WriteLog("Ошибка создания файла "_w + path + ": " + message);
}

void LogProtocolSave(TRuntime& rt, const std::string& fileName) {
  rt.WriteLog("");
  rt.WriteLog("Сохраняем протокл проверки в "_w + fileName);
}

bool CreateMarkupProtocol(TRuntime& rt, TProtocolFile& f, const std::string& fileName) {
  LogProtocolSave(rt, fileName);
  // On false the error is already reported, so the caller just returns.
  if (f.Create(fileName)) return true;
  ReportCreateError(rt, fileName);
  return false;
}

void ReportCreateError(TRuntime& rt, const std::string& path) {
  ShowMessageBox(rt, "Ошибка создания файла "_w + path, TMsgKind::Error);
  rt.WriteLog("Ошибка создания файла: "_w + path);
}

// ---- the form of the file ------------------------------------------------------------------

TProtocolFileForm PickProtocolForm(bool gtProtocolMode, std::string_view paramString, int errFileExtid) {
  if (gtProtocolMode) return TProtocolFileForm::Machine;
  const auto has = [&](std::string_view sw) {
    return ListMatch(sw, paramString, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
  };
  // The order settles conflicts: with both /HTM and /TXT matched the form is Html. The switches
  // win over errFileExtid, where any number but 1 and 2 means Rtf.
  if (has("/RTF")) return TProtocolFileForm::Rtf;
  if (has("/HTM")) return TProtocolFileForm::Html;
  if (has("/TXT")) return TProtocolFileForm::Text;
  if (errFileExtid == 1) return TProtocolFileForm::Text;
  if (errFileExtid == 2) return TProtocolFileForm::Html;
  return TProtocolFileForm::Rtf;
}

bool SaveProtocolFile(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                      TProtocolFileForm form, const TProtocolOptions& options) {
  switch (form) {
    case TProtocolFileForm::Machine:
      // The only form whose file is deleted here as well; the others rely on Close alone.
      if (SaveMachineProtocol(rt, root, fileName, options)) return true;
      // The declaration program must not read a half-written protocol.
      DeleteOneFile(fileName);
      return false;
    case TProtocolFileForm::Text: return SaveTextProtocol(rt, root, fileName, options);
    case TProtocolFileForm::Html: return SaveHtmlProtocol(rt, root, fileName, options);
    case TProtocolFileForm::Rtf: return SaveRtfProtocol(rt, root, fileName, options);
  }
  return false;
}

}  // namespace ferian
