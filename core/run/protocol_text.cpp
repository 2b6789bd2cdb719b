// The text and machine-readable protocol forms: one line per item, each line
// with its control characters blanked, trimmed and ended by CR LF.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/run/protocol_common.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

const std::string kDashes(32, '-');

void WriteLevelLine(TProtocolFile& f, int level, bool dos866) {
  const std::string word = LevelWord(level);
  if (!word.empty()) f.WriteTextLine("Уровень: "_w + word, dos866);
}

// A save of the document's folder cut short that stays, as the
// machine-readable form can carry it: a finding of free text, an error, on
// no box, its lines joined by blanks. It is the one entry of that form the
// declaration program shows for a text of ours.
TDocError SaveNoticeFinding(const std::string& notice) {
  TDocError e;
  e.Code = kFreeTextCode;
  e.Level = 1;
  for (std::size_t at = 0; at <= notice.size();) {
    std::size_t end = notice.find("\r\n", at);
    if (end == std::string::npos) end = notice.size();
    if (end > at) e.Message += (e.Message.empty() ? "" : " ") + notice.substr(at, end - at);
    at = end + 2;
  }
  return e;
}

}  // namespace

bool SaveTextProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                      const TProtocolOptions& options) {
  LogProtocolSave(rt, fileName);
  const bool dos = options.Dos866;
  TProtocolFile f;
  if (!f.Create(fileName)) {
    ReportProtocolError(rt, fileName, f.Error());
    return false;
  }
  TProtocolWalker walker(rt, root, options.Sort, false);
  walker.ShowProgress();
  const auto line = [&](std::string_view text) { f.WriteTextLine(text, dos); };

  // A save cut short that stays: the document may be saved in part.
  const std::vector<std::string> notices = SaveNoticeLines(root);
  if (!notices.empty()) {
    line("---  Прерванное сохранение исправлений  ---"_w);
    line("");
    for (const std::string& notice : notices) line(notice);
    line(kDashes);
    line("");
    line("");
  }
  std::vector<const THdrError*> hdr;
  CollectHdrErrors(root, hdr);
  if (!hdr.empty()) {
    line("---  Проверка структуры  ---"_w);
    line("");
    for (const THdrError* e : hdr) {
      line("Файл: "_w + ExtractFileName(e->FileName));
      line("Поле: "_w + e->FieldName);
      line(e->Message);
      line(kDashes);
      line("");
    }
  }
  std::vector<const TXMLError*> xml;
  CollectXmlErrors(root, xml);
  if (!xml.empty()) {
    if (!hdr.empty()) line("");
    line("------ Проверка XML файла по XSD схеме ------"_w);
    line("");
    for (const TXMLError* e : xml) {
      line("Документ: "_w + e->DocKind);
      line("Ошибка: "_w + e->Message);
      line(kDashes);
      line("");
    }
  }
  if (!hdr.empty() || !xml.empty()) line("");

  walker.Walk(
      [&](const TProtocolDoc& doc, bool, int count) {
        line("--- Проверка документа "_w + doc.ShortName + " " + doc.NumberText + " ---");
        line("");
        if (count == 0) {
          line("В документе ошибок не обнаружено"_w);
          line(kDashes);
          line("");
        }
      },
      [&](const TProtocolDoc&, const TDocError& e) {
        line("Товар № "_w + IntToStr(e.GoodsNo));
        line("Графа: "_w + ProtocolBoxText(e));
        line(e.Message);
        WriteLevelLine(f, e.Level, dos);
        line("Код ошибки: "_w + IntToStr(e.Code));
        line("Приказ: "_w + (e.Order ? e.Order->Title : std::string()));
        line("Значение поля: "_w + e.FieldValue);
        line("Необходимое значение: "_w + ProtocolRequiredText(e.RequiredValue));
        line("DBF файл: "_w + e.FileName);
        line("Поле: "_w + e.FieldPath);
        line("Номер записи: "_w + IntToStr(e.RecordNo));
        line(kDashes);
        line("");
      },
      [](const TProtocolDoc&, int) {});

  if (!f.Close(options.RunsOwnProtocol)) {
    ReportProtocolError(rt, fileName, f.Error());
    return false;
  }
  rt.WriteLog("OK");
  return true;
}

bool SaveMachineProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                         const TProtocolOptions& options) {
  LogProtocolSave(rt, fileName);
  TProtocolFile f;
  bool ok = f.Create(fileName);
  if (ok) {
    const auto line = [&](std::string_view text) { f.WriteTextLine(text, false); };
    const auto finding = [&](const TDocError& e) {
      line("");
      line("Товар № "_w + IntToStr(e.GoodsNo));
      line("Графа: "_w + ProtocolBoxText(e));
      line("Код ошибки: "_w + IntToStr(e.Code));
      line("Текст ошибки: "_w + e.Message);
      WriteLevelLine(f, e.Level, false);
      line("Приказ: "_w + (e.Order ? e.Order->Title + "|" + e.Order->Code : std::string()));
      line("Значение поля: "_w + e.FieldValue);
      // The clear marker goes through the line writer like any text: the
      // declaration program reads an empty value after the label.
      line("Необходимое значение: "_w + e.RequiredValue);
      line("DBF файл: "_w + e.FileName);
      line("Поле: "_w + e.FieldPath);
      line("Номер записи: "_w + IntToStr(e.RecordNo));
      if (ProtocolIsGuid(e.Ed2Id)) line("ЭД2 GUID: {"_w + e.Ed2Id + "}");
    };
    // A save cut short that stays opens the section of the first document
    // read from its folder: a protocol the declaration program shows must
    // not pass a document that may be saved in part in silence.
    std::vector<std::string> notices;
    TProtocolWalker walker(rt, root, options.Sort, true);
    walker.ShowProgress();
    walker.Walk(
        [&](const TProtocolDoc& doc, bool isMain, int count) {
          const bool dts = doc.KindCode.rfind("DS", 0) == 0;
          if (!(dts && !doc.HasRecords)) {
            std::string heading = doc.KindCode + " " + doc.NumberText;
            if (ProtocolIsGuid(doc.Guid)) heading += " GUID:{" + doc.Guid + "}";
            if (!isMain) line("");
            line("--- " + heading + " ---");
          }
          const bool notice = !doc.SaveNotice.empty() &&
                              std::find(notices.begin(), notices.end(), doc.SaveNotice) == notices.end();
          if (notice) {
            notices.push_back(doc.SaveNotice);
            finding(SaveNoticeFinding(doc.SaveNotice));
          } else if (count == 0) {
            line("");
            line("В документе ошибок не обнаружено"_w);
          }
        },
        [&](const TProtocolDoc&, const TDocError& e) { finding(e); }, [](const TProtocolDoc&, int) {});
    ok = f.Close(options.RunsOwnProtocol);
  }
  if (!ok) {
    ReportProtocolError(rt, fileName, f.Error());
  } else {
    rt.WriteLog("OK");
  }
  // The declaration program reads the file as soon as we end: give the file
  // system a moment after the close.
  if (options.MachineSettleMs > 0) usleep(static_cast<useconds_t>(options.MachineSettleMs) * 1000);
  return ok;
}

}  // namespace ferian
