// Feeds arbitrary bytes to the DBF table reader as a goods table (with a
// group index over G32) and walks every value, key, search, sum and sort of
// what it read: every input must be read or refused, never a crash, a
// sanitizer report or a hang.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"

using namespace ferian;

namespace {

// Messages go nowhere: a long run shows millions of them.
class TSilentMessages : public IMessageUi {
 public:
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult defaultAnswer) override { return defaultAnswer; }
};

struct TFuzzPlace {
  TRuntime* rt = nullptr;
  std::string file;
};

TFuzzPlace& Place() {
  static TFuzzPlace place = [] {
    TFuzzPlace p;
    p.rt = new TRuntime;
    p.rt->messages = std::make_unique<TSilentMessages>();
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    p.file = std::string(shm) + "/ferian-fuzz-dbf-" + std::to_string(getpid()) + ".dbf";
    return p;
  }();
  return place;
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}

void Walk(TDBFFile& table) {
  std::vector<std::string> names;
  for (const TFieldRec& f : table.Fields()) names.push_back(f.Name);
  const int records = table.RecordCount();
  for (int r = 1; r <= records && r <= 64; ++r) {
    table.GoToRecord(r);
    for (const std::string& name : names) {
      table.GetFieldText(name);
      table.GetFieldText(name, true);
    }
    table.GetKeyValue("G071+G072+G073");
  }
  table.GoToRecord(records + 1);
  table.GetFieldText("G32");
  for (int g = -1; g <= 3; ++g) {
    table.FirstRecordOfGroup(g);
    table.LastRecordOfGroup(g);
  }
  if (!names.empty()) {
    table.GoToRecord(1);
    const std::vector<std::string> fields{names.front(), "G32"};
    const std::vector<std::string> values{"A*|B", "1"};
    table.Locate(fields, values, false, 0);
    table.Locate(fields, values, true, -1);
    table.SumFieldWhere({}, {}, true, names.back());
    table.GetMaxValue({}, {}, names.front());
    table.CountRecordsWithValue(names.front(), "1");
    if (records <= 64) table.SortRecords(names.front(), true, false, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzPlace& place = Place();
  if (!WriteInput(place.file, data, size)) return 0;
  TDBFFile table(*place.rt, "G32");
  if (table.OpenTable(place.file, false)) Walk(table);
  return 0;
}
