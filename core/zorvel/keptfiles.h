// Settings files of the declaration program's folders read once for the
// program instead of at every question.
#pragma once

#include <memory>
#include <string>

namespace ferian {

class TRuntime;
class TIniFile;

// A settings file (Windows-1251) read once for the program and kept while it
// stays as it was (size, modification and change times, inode; through a
// link, the file it names): ChkDoc.ini is asked by the kinds' list, the
// formats and the value declaration's kind. A missing file gives an empty
// one, read again once it is there.
std::shared_ptr<const TIniFile> KeptSettingsFile(TRuntime& rt, const std::string& path);

}  // namespace ferian
