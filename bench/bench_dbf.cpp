// Loading a DBF table of 10,000, 100,000 and 1,000,000 goods records and
// reading every value of every record as text, against the same work done with
// shapelib, against a plain pass that reads the file and trims every field,
// and against only reading the file's bytes.
//
//   scripts/bench                 (builds in Release and runs every benchmark)
//   build-bench/bench/bench_dbf

#include <benchmark/benchmark.h>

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

// Writes the table of that many records once into the temporary folder.
std::string TablePath(long records) {
  static TWrittenTables written;
  {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("ferian-bench-" + std::to_string(records) + ".dbf"))
            .string();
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
      Put(out, std::to_string(r / 8 + 1), 3, true);
      Put(out, std::to_string(8471300000L + r % 1000), 10, false);
      Put(out, "GOODS ITEM " + std::to_string(r) + " PORTABLE COMPUTERS", 60, false);
      Put(out, "2021" + std::string(r % 2 ? "03" : "04") + std::to_string(10 + r % 18), 8, false);
      Put(out, std::to_string(r % 100000) + "." + std::to_string(10 + r % 90), 12, true);
      Put(out, std::to_string(r % 977) + ".125", 12, true);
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
    std::size_t total = 0;
    for (std::size_t at = headerLength; at + static_cast<std::size_t>(recordLength) <= bytes.size();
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

void BM_TDBFFile_OpenAndReadEveryValue(benchmark::State& state) {
  const std::string path = TablePath(state);
  TRuntime rt;
  for (auto _ : state) {
    TDBFFile table(rt);
    if (!table.OpenTable(path, false)) state.SkipWithError("cannot open");
    std::size_t total = 0;
    for (int r = 1; r <= table.RecordCount(); ++r) {
      table.GoToRecord(r);
      for (const BenchField& f : kFields) total += table.GetFieldText(f.name).size();
    }
    benchmark::DoNotOptimize(total);
  }
  SetBytes(state);
}

#ifdef FERIAN_HAVE_SHAPELIB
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
BENCHMARK(BM_TDBFFile_Open)->Apply(Sizes);
BENCHMARK(BM_TDBFFile_OpenAndReadEveryValue)->Apply(Sizes);

}  // namespace

