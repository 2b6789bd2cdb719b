// The run log Dolmex.log: Windows-1251 text, one line per call ended by CR LF,
// written straight to the file without a buffer of our own, so that every line
// is on disk when the call returns. With the log off every call does nothing.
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

  // Creates the file anew. A failure leaves the log off, without a message.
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
