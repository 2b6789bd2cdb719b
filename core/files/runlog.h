// The run log Dolmex.log: Windows-1251 text, one line per call ended by CR LF,
// written straight to the file without a buffer of our own, so that every line
// is on disk when the call returns. With the log off every call does nothing.
// Runs that share a user folder share the log: each line is appended in one
// write, and only the first of them empties the file at its start.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRunLog {
 public:
  TRunLog() = default;
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Opens the log for appending whole lines; the file starts anew unless
  // another run has it open (that run's lines stay). Anything but a regular
  // file, or a failure, leaves the log off, without a message.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOn() const { return fd_ >= 0; }
  const std::string& FileName() const { return fileName_; }

  // WriteLog: the text and CR LF; an empty text writes CR LF alone.
  void Write(std::string_view text) const;

 private:
  int fd_ = -1;
  std::string fileName_;
};

}  // namespace ferian
