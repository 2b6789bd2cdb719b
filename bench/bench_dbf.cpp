// Loading a DBF table of 10,000, 100,000 and 1,000,000 goods records and
// reading every value of every record as text, against the same work done with
// shapelib, against a plain pass that reads the file and trims every field
// (the whole file at once, or streamed in pieces through one buffer), and
// against only reading the file's bytes. Then writing tables of as many
// records: appended record by record and saved, or copied from a loaded table
// and saved, against shapelib writing the same.
//
//   scripts/bench                 (builds in Release and runs every benchmark)
//   build-bench/bench/bench_dbf

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"

#ifdef FERIAN_HAVE_SHAPELIB
#include <shapefil.h>
#endif

namespace {

using namespace ferian;

struct BenchField {
  std::string_view name;  // a check names its fields by literals
  char type;
  int length;
  int decimals;
};

const BenchField kFields[] = {
    {"G32", 'N', 3, 0},  {"G33", 'C', 10, 0},   {"G31", 'C', 60, 0},
    {"G072", 'D', 8, 0}, {"PRICE", 'N', 12, 2}, {"G38", 'N', 12, 3},
};

void Put(std::string& out, const std::string& value, int length, bool right) {
  const std::string v = value.substr(0, static_cast<std::size_t>(length));
  const std::string pad(static_cast<std::size_t>(length) - v.size(), ' ');
  out += right ? pad + v : v + pad;
}

// The tables of the benchmark, removed when the program ends: the temporary
// folder keeps nothing of a run.
struct TWrittenTables {
  std::vector<std::string> files;
  ~TWrittenTables() {
    std::error_code ec;
    for (const std::string& file : files) std::filesystem::remove(file, ec);
  }
};

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The values of a record, as the table generator writes them.
std::array<std::string, std::size(kFields)> RecordValues(long r) {
  return {std::to_string(r / 8 + 1),
          std::to_string(8471300000L + r % 1000),
          "GOODS ITEM " + std::to_string(r) + " PORTABLE COMPUTERS",
          "2021" + std::string(r % 2 ? "03" : "04") + std::to_string(10 + r % 18),
          std::to_string(r % 100000) + "." + std::to_string(10 + r % 90),
          std::to_string(r % 977) + ".125"};
}

// Writes the table of that many records once into the temporary folder.
std::string TablePath(long records) {
  static TWrittenTables written;
  {
    const std::string file = TempPath("ferian-bench-" + std::to_string(records) + ".dbf");
    if (FileExists(file)) return file;
    written.files.push_back(file);
    int recordLength = 1;
    for (const BenchField& f : kFields) recordLength += f.length;
    const int fieldCount = static_cast<int>(std::size(kFields));
    const int headerLength = 32 * fieldCount + 33;
    std::string out;
    out.reserve(static_cast<std::size_t>(headerLength) + static_cast<std::size_t>(records) * recordLength + 1);
    auto le = [&out](unsigned long v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out += std::string("\x03\x7c\x01\x01", 4);
    le(static_cast<unsigned long>(records), 4);
    le(static_cast<unsigned long>(headerLength), 2);
    le(static_cast<unsigned long>(recordLength), 2);
    out.append(20, '\0');
    for (const BenchField& f : kFields) {
      std::string name(f.name);
      name.resize(11, '\0');
      out += name;
      out.push_back(f.type);
      out.append(4, '\0');
      out.push_back(static_cast<char>(f.length));
      out.push_back(static_cast<char>(f.decimals));
      out.append(14, '\0');
    }
    out.push_back('\x0D');
    for (long r = 0; r < records; ++r) {
      out.push_back(' ');
      const auto values = RecordValues(r);
      for (std::size_t f = 0; f < std::size(kFields); ++f)
        Put(out, values[f], kFields[f].length, kFields[f].type == 'N');
    }
    out.push_back('\x1A');
    WriteFileAtomic(file, out);
    return file;
  }
}

std::string TablePath(const benchmark::State& state) { return TablePath(state.range(0)); }

// Three table sizes: a large declaration, a reference, a very large reference.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSizeOf(TablePath(state)));
}

// Every field of the whole records in bytes cut out, trimmed and taken as a
// text; the length of the texts together.
std::size_t TrimEveryField(std::string_view bytes, int recordLength) {
  std::size_t total = 0;
  for (std::size_t at = 0; at + static_cast<std::size_t>(recordLength) <= bytes.size();
       at += static_cast<std::size_t>(recordLength)) {
    std::size_t offset = at + 1;
    for (const BenchField& f : kFields) {
      std::string_view value(bytes.data() + offset, static_cast<std::size_t>(f.length));
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      total += std::string(value).size();
      offset += static_cast<std::size_t>(f.length);
    }
  }
  return total;
}

// The least any reader does: the file's bytes, and every field of every
// record cut out and trimmed, with no lookup by name and no value formed.
void BM_ReadAndTrimEveryField(benchmark::State& state) {
  const std::string path = TablePath(state);
  int recordLength = 1;
  for (const BenchField& f : kFields) recordLength += f.length;
  const std::size_t headerLength = 32 * std::size(kFields) + 33;
  for (auto _ : state) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    const std::size_t total =
        TrimEveryField(std::string_view(bytes).substr(std::min(headerLength, bytes.size())), recordLength);
    benchmark::DoNotOptimize(total);
  }
  SetBytes(state);
}

// The same pass streamed: the file read in pieces of some 8,000 records
// through one buffer, so that no memory beyond the buffer is touched.
void BM_StreamedReadAndTrimEveryField(benchmark::State& state) {
  const std::string path = TablePath(state);
  int recordLength = 1;
  for (const BenchField& f : kFields) recordLength += f.length;
  const std::size_t headerLength = 32 * std::size(kFields) + 33;
  const std::size_t chunk = static_cast<std::size_t>(recordLength) * 8192;
  std::vector<char> buffer(std::max(chunk, headerLength));
  // Reads up to size bytes; fewer only at the end of the file.
  const auto readFull = [](int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::read(fd, into + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  };
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || readFull(fd, buffer.data(), headerLength) != headerLength) {
      state.SkipWithError("cannot read");
      break;
    }
    std::size_t total = 0;
    for (;;) {
      const std::size_t got = readFull(fd, buffer.data(), chunk);
      total += TrimEveryField(std::string_view(buffer.data(), got), recordLength);
      if (got < chunk) break;
    }
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  SetBytes(state);
}

void BM_ReadFileBytes(benchmark::State& state) {
  const std::string path = TablePath(state);
  for (auto _ : state) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  SetBytes(state);
}

void BM_TDBFFile_Open(benchmark::State& state) {
  const std::string path = TablePath(state);
  TRuntime rt;
  for (auto _ : state) {
    TDBFFile table(rt);
    if (!table.OpenTable(path, false)) state.SkipWithError("cannot open");
    benchmark::DoNotOptimize(table.RecordCount());
  }
  SetBytes(state);
}

// Opens the table and reads every value of every record, the fields by name
// or by their descriptors found once per table.
enum class TFieldAccess { ByName, ByDescriptor };

void OpenAndReadEveryValue(benchmark::State& state, TFieldAccess access) {
  const std::string path = TablePath(state);
  TRuntime rt;
  for (auto _ : state) {
    TDBFFile table(rt);
    if (!table.OpenTable(path, false)) state.SkipWithError("cannot open");
    std::vector<const TFieldRec*> fields;
    for (const BenchField& f : kFields) fields.push_back(table.FindFieldRec(f.name));
    std::size_t total = 0;
    for (int r = 1; r <= table.RecordCount(); ++r) {
      table.GoToRecord(r);
      for (std::size_t f = 0; f < std::size(kFields); ++f)
        total += (access == TFieldAccess::ByName ? table.GetFieldText(kFields[f].name) : table.GetFieldText(*fields[f]))
                     .size();
    }
    benchmark::DoNotOptimize(total);
  }
  SetBytes(state);
}

void BM_TDBFFile_OpenAndReadEveryValue(benchmark::State& state) { OpenAndReadEveryValue(state, TFieldAccess::ByName); }

void BM_TDBFFile_OpenAndReadEveryValueByField(benchmark::State& state) {
  OpenAndReadEveryValue(state, TFieldAccess::ByDescriptor);
}

// ---- writing ----

// The written tables go to a memory file system where there is one: the
// flush of a saved table to the disk (which shapelib does not ask for) would
// otherwise decide the time, varying with the other users of a shared disk.
std::string WrittenPath(const std::string& name) {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm/" + name;
  return TempPath(name);
}

// The values of 1,000 records, made once: the writers below spend their time
// on writing, not on forming numbers as text.
const std::vector<std::array<std::string, std::size(kFields)>>& WriteValues() {
  static const auto values = [] {
    std::vector<std::array<std::string, std::size(kFields)>> rows;
    for (long r = 0; r < 1000; ++r) rows.push_back(RecordValues(r));
    return rows;
  }();
  return values;
}

// A table of that many records appended one by one, every field set, saved.
void BM_TDBFFile_AppendAndSave(benchmark::State& state) {
  const std::string empty = TablePath(0);
  const std::string path = WrittenPath("ferian-bench-written.dbf");
  std::string emptyBytes;
  ReadWholeFile(empty, emptyBytes);
  const auto& values = WriteValues();
  TRuntime rt;
  for (auto _ : state) {
    WriteFileAtomic(path, emptyBytes);
    TDBFFile table(rt);
    if (!table.OpenTable(path, false)) state.SkipWithError("cannot open");
    for (long r = 0; r < state.range(0); ++r) {
      table.AppendRecord();
      const auto& row = values[static_cast<std::size_t>(r % 1000)];
      for (std::size_t f = 0; f < std::size(kFields); ++f) table.SetFieldText(kFields[f].name, row[f]);
    }
    if (!table.SaveTable()) state.SkipWithError("cannot save");
  }
  std::filesystem::remove(path);
  SetBytes(state);
}

// Every record of a loaded table copied into a table of its structure, saved
// (as the goods check extracts a declaration's records).
void BM_TDBFFile_CopyAndSave(benchmark::State& state) {
  const std::string source = TablePath(state);
  const std::string path = WrittenPath("ferian-bench-copied.dbf");
  TRuntime rt;
  TDBFFile from(rt);
  if (!from.OpenTable(source, false)) state.SkipWithError("cannot open");
  std::string emptyBytes;
  ReadWholeFile(TablePath(0), emptyBytes);
  for (auto _ : state) {
    WriteFileAtomic(path, emptyBytes);
    TDBFFile table(rt);
    if (!table.OpenTable(path, false)) state.SkipWithError("cannot open");
    for (int r = 1; r <= from.RecordCount(); ++r) {
      from.GoToRecord(r);
      table.CopyRecordFrom(from);
    }
    if (!table.SaveTable()) state.SkipWithError("cannot save");
  }
  std::filesystem::remove(path);
  SetBytes(state);
}

#ifdef FERIAN_HAVE_SHAPELIB
DBFHandle ShapelibCreate(const std::string& path) {
  DBFHandle h = DBFCreate(path.c_str());
  if (!h) return nullptr;
  for (const BenchField& f : kFields) {
    const std::string name(f.name);
    DBFAddNativeFieldType(h, name.c_str(), f.type, f.length, f.decimals);
  }
  return h;
}

void BM_Shapelib_AppendAndSave(benchmark::State& state) {
  const std::string path = WrittenPath("ferian-bench-shapelib.dbf");
  const auto& values = WriteValues();
  for (auto _ : state) {
    DBFHandle h = ShapelibCreate(path);
    if (!h) {
      state.SkipWithError("shapelib cannot create");
      break;
    }
    for (long r = 0; r < state.range(0); ++r) {
      const auto& row = values[static_cast<std::size_t>(r % 1000)];
      for (std::size_t f = 0; f < std::size(kFields); ++f)
        DBFWriteAttributeDirectly(h, static_cast<int>(r), static_cast<int>(f),
                                  const_cast<char*>(row[f].c_str()));
    }
    DBFClose(h);
  }
  std::filesystem::remove(path);
  SetBytes(state);
}

void BM_Shapelib_CopyAndSave(benchmark::State& state) {
  const std::string source = TablePath(state);
  const std::string path = WrittenPath("ferian-bench-shapelib-copied.dbf");
  DBFHandle from = DBFOpen(source.c_str(), "rb");
  if (!from) {
    state.SkipWithError("shapelib cannot open");
    return;
  }
  for (auto _ : state) {
    DBFHandle h = DBFCloneEmpty(from, path.c_str());
    if (!h) {
      state.SkipWithError("shapelib cannot create");
      break;
    }
    const int records = DBFGetRecordCount(from);
    for (int r = 0; r < records; ++r) DBFWriteTuple(h, r, const_cast<char*>(DBFReadTuple(from, r)));
    DBFClose(h);
  }
  DBFClose(from);
  std::filesystem::remove(path);
  SetBytes(state);
}
BENCHMARK(BM_Shapelib_AppendAndSave)->Apply(Sizes);
BENCHMARK(BM_Shapelib_CopyAndSave)->Apply(Sizes);

void BM_Shapelib_OpenAndReadEveryValue(benchmark::State& state) {
  const std::string path = TablePath(state);
  for (auto _ : state) {
    DBFHandle h = DBFOpen(path.c_str(), "rb");
    if (!h) {
      state.SkipWithError("shapelib cannot open");
      break;
    }
    std::size_t total = 0;
    const int records = DBFGetRecordCount(h);
    const int fields = DBFGetFieldCount(h);
    for (int r = 0; r < records; ++r)
      for (int f = 0; f < fields; ++f) total += std::string(DBFReadStringAttribute(h, r, f)).size();
    DBFClose(h);
    benchmark::DoNotOptimize(total);
  }
  SetBytes(state);
}
BENCHMARK(BM_Shapelib_OpenAndReadEveryValue)->Apply(Sizes);
#endif

BENCHMARK(BM_ReadFileBytes)->Apply(Sizes);
BENCHMARK(BM_ReadAndTrimEveryField)->Apply(Sizes);
BENCHMARK(BM_StreamedReadAndTrimEveryField)->Apply(Sizes);
BENCHMARK(BM_TDBFFile_Open)->Apply(Sizes);
BENCHMARK(BM_TDBFFile_OpenAndReadEveryValue)->Apply(Sizes);
BENCHMARK(BM_TDBFFile_OpenAndReadEveryValueByField)->Apply(Sizes);
BENCHMARK(BM_TDBFFile_AppendAndSave)->Apply(Sizes);
BENCHMARK(BM_TDBFFile_CopyAndSave)->Apply(Sizes);

}  // namespace

