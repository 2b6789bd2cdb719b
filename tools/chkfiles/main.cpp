// Writes the program's catalogue files and version notes in Windows-1251 from their UTF-8
// masters: ferian_chkconv <master.utf8> <target>. The masters are kept in
// UTF-8 so that they read and diff well; the program reads Windows-1251.
#include <cstdio>
#include <string>

#include "core/files/fileio.h"
#include "core/text/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ferian_chkconv <master.utf8> <target>\n");
    return 2;
  }
  std::string bytes;
  if (!ferian::ReadWholeFile(argv[1], bytes)) {
    std::fprintf(stderr, "ferian_chkconv: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!ferian::IsValidUtf8(bytes)) {
    std::fprintf(stderr, "ferian_chkconv: %s is not UTF-8\n", argv[1]);
    return 1;
  }
  // Lines end with CR LF, as the program's other settings files do.
  std::string text = ferian::Utf8ToWin1251(bytes);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  ferian::ForceDirectories(ferian::ExtractFilePath(argv[2]));
  if (!ferian::WriteFileAtomic(argv[2], out)) {
    std::fprintf(stderr, "ferian_chkconv: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
