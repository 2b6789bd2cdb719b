// Load time of electronic declarations of 1,000, 5,000, 20,000 and 92,000
// goods items (UTF-8 XML, about 1.1 MB a thousand items), against libxml2's DOM parse and its
// streaming reader over the same text, and the walk over the goods items that
// a check does.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <map>
#include <string>

#ifdef FERIAN_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#endif

#include "core/startup/runtime.h"
#include "core/startup/startup.h"
#include "core/text/text.h"
#include "core/documents/xmldoc.h"

using namespace ferian;

namespace {

// An electronic declaration with goodsCount goods items, each with its
// documents, in UTF-8 with Cyrillic texts.
std::string MakeDeclaration(int goodsCount) {
  // The Russian texts as UTF-8, the way electronic documents arrive.
  const auto utf8 = [](const char* text) { return Win1251ToUtf8(text); };
  // Room for the whole text at once, as a file read gives it: growing it
  // piece by piece would leave the heap's pages touched before the first load.
  std::string xml;
  xml.reserve(static_cast<std::size_t>(goodsCount) * 1200 + 4096);
  xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ESADout_CU xmlns=\"urn:customs\">\r\n";
  xml += "<Consignor><Name>" + utf8("ООО &quot;Ромашка&quot;"_w) + "</Name><INN>7701234567</INN></Consignor>\r\n";
  const std::string contract = utf8("Контракт поставки"_w);
  const std::string docPrefix = utf8("ДОК-"_w);
  for (int i = 1; i <= goodsCount; ++i) {
    const std::string n = std::to_string(i);
    xml += "<GoodsItem><Number>" + n + "</Number>";
    xml += "<Description>" + utf8("Болты стальные с шестигранной головкой, оцинкованные, М"_w) + n +
           utf8(", для крепления металлоконструкций&#13;&#10; партия "_w) + n + "</Description>";
    xml += "<TNVED>7318158100</TNVED><Origin>CN</Origin><GrossWeight>" + n + ".250</GrossWeight>";
    xml += "<NetWeight>" + n + ".000</NetWeight><Price>" + n + "0.50</Price><Currency>USD</Currency>";
    xml += "<Preference>" + utf8("ОО-ОО-ОО-ОО"_w) + "</Preference><Method>1</Method>";
    for (int d = 1; d <= 4; ++d)
      xml += "<Document><Code>0" + std::to_string(d) + "011</Code><Number>" + docPrefix + n + "/" + std::to_string(d) +
             "</Number><Date>2024-03-0" + std::to_string(d) + "</Date><Name>" + contract + "</Name></Document>";
    xml += "<Payment><Kind>2010</Kind><Base>" + n + "0.50</Base><Rate>5</Rate><Sum>" + n + ".53</Sum></Payment>";
    xml += "</GoodsItem>\r\n";
  }
  xml += "</ESADout_CU>\r\n";
  return xml;
}

const std::string& Declaration(int goodsCount = 5000) {
  static std::map<int, std::string> made;
  auto it = made.find(goodsCount);
  if (it == made.end()) it = made.emplace(goodsCount, MakeDeclaration(goodsCount)).first;
  return it->second;
}

// Four sizes: a large declaration, a very large one, an extreme one, and
// about 100 MB of text.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(5000)->Arg(20000)->Arg(92000)->Unit(benchmark::kMillisecond);
}

void SetBytes(benchmark::State& state, const std::string& xml) {
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(xml.size()));
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The text is handed over as the program's callers do (read from its file,
// then moved in); its copy is made outside the timed load. The heap is the
// program's (TuneHeapForRun before anything else of the benchmark). "faults"
// counts the page faults of the load (and of freeing the model) per
// iteration: run with --benchmark_min_time=0 in a process of its own for a
// first load.
void BM_LoadFromXml(benchmark::State& state) {
  TuneHeapForRun();
  TRuntime rt;
  const std::string& xml = Declaration(static_cast<int>(state.range(0)));
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = xml;
    const long before = MinorFaults();
    state.ResumeTiming();
    {
      TDocument doc(rt, "");
      if (!doc.LoadFromXml(std::move(text), "bench.xml", false, false)) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(doc.DataBlocks().size());
    }
    faults += MinorFaults() - before;
  }
  SetBytes(state, xml);
  state.counters["MB"] = static_cast<double>(xml.size()) / (1024.0 * 1024.0);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadFromXml)->Apply(Sizes);

#ifdef FERIAN_HAVE_LIBXML2
// libxml2 building its tree of the same text (no network, no entities).
void BM_LibXml2_Dom(benchmark::State& state) {
  const std::string& xml = Declaration(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) state.SkipWithError("libxml2 cannot parse");
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  SetBytes(state, xml);
}
BENCHMARK(BM_LibXml2_Dom)->Apply(Sizes);

// libxml2's streaming reader over the same text, every node's name and value taken.
void BM_LibXml2_Reader(benchmark::State& state) {
  const std::string& xml = Declaration(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xmlTextReaderPtr reader =
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    std::size_t total = 0;
    int result = 0;
    while ((result = xmlTextReaderRead(reader)) == 1) {
      const xmlChar* name = xmlTextReaderConstName(reader);
      const xmlChar* value = xmlTextReaderConstValue(reader);
      total += (name != nullptr ? 1 : 0) + (value != nullptr ? 1 : 0);
    }
    if (result != 0) state.SkipWithError("libxml2 reader failed");
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(total);
  }
  SetBytes(state, xml);
}
BENCHMARK(BM_LibXml2_Reader)->Apply(Sizes);
#endif

// The shapes that a damaged or hostile document takes, at a size in MB: one
// field repeated, blocks nested 200 deep over and over, and elements with
// many attributes. Loading costs the same time per MB at every size.
enum TShape { kRepeatedField, kDeepNesting, kManyAttributes };

std::string MakeShape(TShape shape, std::size_t megabytes) {
  const std::size_t size = megabytes << 20;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DOC>";
  std::string unit;
  switch (shape) {
    case kRepeatedField: unit = "<F>value 12345</F>"; break;
    case kDeepNesting:
      for (int level = 0; level < 200; ++level) unit += "<B>";
      unit += "<F>1</F>";
      for (int level = 0; level < 200; ++level) unit += "</B>";
      break;
    case kManyAttributes:
      unit = "<E";
      for (int a = 0; a < 500; ++a) unit += " A" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
      unit += ">1</E>";
      break;
  }
  while (xml.size() < size) xml += unit;
  xml += "</DOC>";
  return xml;
}

void BM_LoadShape(benchmark::State& state) {
  TRuntime rt;
  const std::string xml = MakeShape(static_cast<TShape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    TDocument doc(rt, "");
    if (!doc.LoadFromXml(xml, "shape.xml", false, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.DataBlocks().size());
  }
  SetBytes(state, xml);
}
BENCHMARK(BM_LoadShape)
    ->ArgsProduct({{kRepeatedField, kDeepNesting, kManyAttributes}, {1, 4, 16}})
    ->ArgNames({"shape", "MB"})
    ->Unit(benchmark::kMillisecond);

// One nest of a single element name, levels deep beyond the readers' limit,
// at a size in MB: refused by its depth before any close tag is matched, so
// the refusal costs one pass over the text, not its size at every level.
void BM_RefuseDeepNest(benchmark::State& state) {
  TRuntime rt;
  const auto levels = static_cast<std::size_t>(state.range(0)) * (1u << 20) / 7;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DOC>";
  xml.reserve(7 * levels + 64);
  for (std::size_t i = 0; i < levels; ++i) xml += "<B>";
  xml += "1";
  for (std::size_t i = 0; i < levels; ++i) xml += "</B>";
  xml += "</DOC>";
  for (auto _ : state) {
    TDocument doc(rt, "");
    if (doc.LoadFromXml(xml, "nest.xml", false, false)) state.SkipWithError("a nest beyond the limit was read");
  }
  SetBytes(state, xml);
}
BENCHMARK(BM_RefuseDeepNest)->Arg(1)->Arg(3)->ArgName("MB")->Unit(benchmark::kMillisecond);

// Every goods item and each of its documents read by field path.
void BM_ReadGoodsItems(benchmark::State& state) {
  TRuntime rt;
  TDocument doc(rt, "");
  if (!doc.LoadFromXml(Declaration(), "bench.xml", false, false)) state.SkipWithError("load failed");
  for (auto _ : state) {
    doc.SetCurrentBlock(doc.Root());
    const int goods = doc.GetBlockCount("GOODSITEM");
    std::size_t total = 0;
    for (int i = 1; i <= goods; ++i) {
      doc.SelectBlock(doc.Root(), "GOODSITEM", i);
      total += doc.GetValueByPath("TNVED", true).size();
      const int documents = doc.GetBlockCount("DOCUMENT");
      for (int d = 1; d <= documents; ++d)
        total += doc.GetValueByPath("DOCUMENT=" + std::to_string(d) + "\\NUMBER", true).size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadGoodsItems)->Unit(benchmark::kMillisecond);

}  // namespace
