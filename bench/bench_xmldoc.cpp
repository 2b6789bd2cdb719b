// Load time of a large electronic declaration (about 5 MB of UTF-8 XML with
// thousands of goods items), and the walk over its goods items that a check does.
#include <benchmark/benchmark.h>

#include <string>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/documents/xmldoc.h"

using namespace ferian;

namespace {

// An electronic declaration with goodsCount goods items, each with its
// documents, in UTF-8 with Cyrillic texts.
std::string MakeDeclaration(int goodsCount) {
  // The Russian texts as UTF-8, the way electronic documents arrive.
  const auto utf8 = [](const char* text) { return Win1251ToUtf8(text); };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ESADout_CU xmlns=\"urn:customs\">\r\n";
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

const std::string& Declaration() {
  static const std::string xml = MakeDeclaration(5000);
  return xml;
}

void BM_LoadFromXml(benchmark::State& state) {
  TRuntime rt;
  const std::string& xml = Declaration();
  for (auto _ : state) {
    TDocument doc(rt, "");
    if (!doc.LoadFromXml(xml, "bench.xml", false, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.DataBlocks().size());
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(xml.size()));
  state.counters["MB"] = static_cast<double>(xml.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadFromXml)->Unit(benchmark::kMillisecond);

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
