// Inside the protocol writers: the output file with write-error tracking, the
// walk over the document tree with its progress and stop flag, and the line
// writer of the text forms.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/protocol_writers.h"
#include "core/startup/stopsignal.h"

namespace ferian {

// A protocol file written through a buffer into a temporary file beside its
// place, renamed to its name by a successful Close. Any failure, up to and
// including the close and the rename, is kept and reported by Close; a failed
// protocol leaves no file of its name (a stale one is removed where it can be).
// A stop signal before the rename fails it too, and a signal during the
// rename waits for its end: the protocol is whole under its name or not there,
// and the temporary file goes either way (also by a stop that ends the
// program before Close).
class TProtocolFile {
 public:
  TProtocolFile() = default;
  ~TProtocolFile();
  TProtocolFile(const TProtocolFile&) = delete;
  TProtocolFile& operator=(const TProtocolFile&) = delete;

  // Creates the temporary file of the protocol path.
  bool Create(const std::string& path);
  void Write(std::string_view bytes);
  // Raw piece that ends a line (CR LF appended).
  void WriteLine(std::string_view bytes);
  // The line writer of the text forms: controls become blanks, the line is
  // trimmed, converted to 866 when asked, and ended by CR LF.
  void WriteTextLine(std::string_view text, bool dos866);
  // Flushes and closes; false when anything failed since Create. With
  // passLastStopTest the rename, once done, passes the run's last stop test
  // (the run's own protocol: it ends as a run that wrote it).
  bool Close(bool passLastStopTest = false);
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  void Flush();
  void Fail(int err);

  int fd_ = -1;
  std::string target_;
  std::string tempPath_;
  TStopPath tempRegistered_;  // the temporary file, for a stop signal
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
};

// Every finding of the tree, for the gauge's maximum.
int CountProtocolFindings(const TProtocolDoc& root);
// Structure and schema errors of the whole tree, depth first.
void CollectHdrErrors(const TProtocolDoc& root, std::vector<const THdrError*>& out);
void CollectXmlErrors(const TProtocolDoc& root, std::vector<const TXMLError*>& out);
// The lines of what the tree's readings were told of saves cut short that
// stay, each text once, in order: the first section of the text, HTML and
// RTF forms ("Прерванное сохранение исправлений"); the machine-readable
// form, which the declaration program parses, has no place for it.
std::vector<std::string> SaveNoticeLines(const TProtocolDoc& root);

// The findings of one document in protocol order.
std::vector<const TDocError*> SortedFindings(const TProtocolDoc& doc, const TSortOptions& sort);

// Whether the text, HTML and RTF forms print a section for the document.
inline bool HasSection(const TProtocolDoc& doc) {
  return doc.HasRecords || (doc.Errors && doc.Errors->DocErrorCount() > 0);
}

// Walks the tree depth first under a progress window that cannot be
// cancelled ("Сохранение результатов"), asking for the stop flag before each
// finding and each linked document; once it is set the rest is skipped, but
// the section at work is still closed so that the file stays well-formed.
class TProtocolWalker {
 public:
  using TBegin = std::function<void(const TProtocolDoc& doc, bool isMain, int findings)>;
  using TFinding = std::function<void(const TProtocolDoc& doc, const TDocError& e)>;
  using TEnd = std::function<void(const TProtocolDoc& doc, int findings)>;

  // withModels: a document held as a model has a section even when empty
  // (the machine-readable form).
  TProtocolWalker(TRuntime& rt, const TProtocolDoc& root, const TSortOptions& sort,
                  bool withModels);
  ~TProtocolWalker();
  TProtocolWalker(const TProtocolWalker&) = delete;
  TProtocolWalker& operator=(const TProtocolWalker&) = delete;
  // Shows the progress window (the callers write their heads first).
  void ShowProgress();
  void Walk(const TBegin& begin, const TFinding& finding, const TEnd& end);
  bool Stopped() const { return stopped_; }

 private:
  void WalkDoc(const TProtocolDoc& doc, bool isMain);
  bool Poll();

  TRuntime& rt_;
  const TProtocolDoc& root_;
  TSortOptions sort_;
  bool withModels_;
  bool shown_ = false;
  bool stopped_ = false;
  const TBegin* begin_ = nullptr;
  const TFinding* finding_ = nullptr;
  const TEnd* end_ = nullptr;
};

// IsGuidText: a database identifier, with or without braces.
bool ProtocolIsGuid(std::string_view text);

// The error report of a writer: message box and log line.
void ReportProtocolError(TRuntime& rt, const std::string& path, const std::string& message);
void ReportCreateError(TRuntime& rt, const std::string& path);

// The log lines that open the saving of a protocol.
void LogProtocolSave(TRuntime& rt, const std::string& fileName);
// Logs the saving and creates the file of the HTML and RTF writers, which
// report only a file that cannot be created.
bool CreateMarkupProtocol(TRuntime& rt, TProtocolFile& f, const std::string& fileName);

}  // namespace ferian
