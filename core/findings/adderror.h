// Error recording: every finding of every check enters the protocol through
// AddError. The caller names the box and a catalogue code; the message, the
// level and whether it is reported come from the catalogue, the place from
// the current-check state; one finding is kept per place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TDBFFile;
class TRuntime;
struct TFieldRec;

// Records one finding of the current document.
//   boxId  a field of the current table, or a field path of the document model;
//   code   catalogue code, or 65535 / 61166 / 56797 with the caller's own text;
//   text   for a catalogue code the required value ("\x01" alone: the field
//          must be cleared); for a reserved code the message;
//   link   legal-act link, taken over (it becomes the entry's or is freed);
//   level  0 = the catalogue's level; for 65535 the level counts from 0;
//   ed2Id  the linked electronic document the finding concerns, or empty;
//   noMerge  keep the finding beside earlier ones at its place.
// A field the table under check lacks holds nothing the user could fill or
// correct: whether the table lacks it is asked of the table's structure and
// the box id's form (core/findings/rowfindings.h), the same at every moment
// of a check, whatever was read before. A finding on its value (required,
// wrong, not in a reference, a length) is not recorded, whatever rule made
// it; a finding that judges its row (a row that must not be there, a row
// that is missing: the codes of kRowCodes) is recorded with the field path
// and the value emptied, its message quoting the field blank. A box that is
// no field at all (a box named by number such as "31", "44", or a whole box
// named by a word such as "DOC") keeps its findings, with an empty field
// path.
void AddError(TRuntime& rt, std::string_view boxId, int code, std::string_view text = {},
              TOrderPtr link = nullptr, std::uint8_t level = 0, std::string_view ed2Id = {},
              bool noMerge = false);

// Template, level and disabled flag of a catalogue code.
void GetErrorInfo(const TRuntime& rt, int code, std::string& errorTemplate, std::uint8_t& level,
                  bool& disabled);

// The message of a template: placeholders %S, %F, %R, %DOC, %MAINDOC, %D,
// %USD, %EUR, %NMET, %NTOV, %TXT1..%TXT9 and %TXT filled from the state.
// fileName and boxId are upper case; boxId is the last part of a field path.
// The object text is cleared afterwards.
std::string ExpandErrorTemplate(TRuntime& rt, std::string_view errorTemplate, std::string_view fileName,
                                std::string_view boxId);

// The label of a box as "%S" shows it (Fields.Chk, else the box id).
std::string GetBoxLabel(TRuntime& rt, std::string_view fileName, std::string_view boxId);

// A field a table lacks holds nothing: the readers below read it as present
// and blank, so that every rule that asks whether it is filled, counts it,
// compares it or quotes it reads it as if it were there and empty; whether
// the table lacks it is asked of its structure, the same at every moment. An
// argument that may be a box or a value itself (a number, a commodity code, a
// register or price look-up, a linked electronic document) asks
// GetPresentFieldValue, which tells a box the document lacks by its empty
// answer, never by a text. Only a reader that hands a missing field on as
// text (a script's GetField, a procedure condition) gives "NOT_FOUND" for it:
// GetFieldValueOrNotFound, or the missing argument; a present field holding
// that text gives it too, as its own value.

// The value of a box in the document under check (upper case); blank for a
// box the document lacks and without a document. Without a current record,
// "NOT_FOUND".
std::string GetFieldValue(TRuntime& rt, std::string_view boxId);
// The same value as a view: over the current record or the model's stored
// value when that is the text as read, else formed in room. Valid until the
// record, the model or room changes. numericField, when given, tells whether
// the box is a numeric field of the table under check.
std::string_view GetFieldValueView(TRuntime& rt, std::string_view boxId, std::string& room,
                                   bool* numericField = nullptr);
// The value of a box of the document under check as GetFieldValue reads it;
// none where the document gives no value for it: a field
// the table under check lacks, a table without a current record, no
// document. That the box is there is asked of the table's structure, never
// of the value: a value typed as "NOT_FOUND" is a value.
std::optional<std::string> GetPresentFieldValue(TRuntime& rt, std::string_view boxId);
// The value of a box as GetFieldValue reads it, but "NOT_FOUND" for a box the
// document lacks and without a document: for a reader
// that hands the text on (a script's GetField), where a present field holding
// "NOT_FOUND" gives the same text. A rule tells a lacking box by
// GetPresentFieldValue.
std::string GetFieldValueOrNotFound(TRuntime& rt, std::string_view boxId);
// Whether the document under check has the box, asked of its structure, never
// of the value: a field of the table under check, or a field path of the
// document model that leads to a field. A value typed as "NOT_FOUND" is a
// value.
bool HasBox(TRuntime& rt, std::string_view boxId);

// The box value of a field of a table's current record: the text as read, in
// capitals, as GetFieldValue gives a box of the table under check. A code,
// a reference value or a literal is compared with a field so, wherever the
// field is read. missing is the answer for a field the table lacks and for a
// table without a current record: blank, as every rule reads them, or the
// caller's own, such as kFieldNotFound, where a missing field is handed on
// as such.
std::string GetRowFieldValue(TDBFFile& table, std::string_view field, std::string_view missing = {});
// The same as a view: over the record's bytes when they are that text (plain
// ASCII without a small letter), else formed in room. Valid until the record
// or room changes.
std::string_view GetRowFieldValueView(TDBFFile& table, std::string_view field, std::string& room,
                                      std::string_view missing = {});
// The same by the field's descriptor (one of table.Fields(), found once per
// table with TDBFFile::FindFieldToRead; none when the table lacks the field),
// for a pass over many records.
std::string_view GetRowFieldValueView(TDBFFile& table, const TFieldRec* field, std::string& room,
                                      std::string_view missing = {});

// The code and the short name of the current document's kind, else empty.
std::string GetCheckedDocKind(const TRuntime& rt);
std::string GetCheckedDocLabel(const TRuntime& rt);

// The legal-act link cut out of a 65535 text ("<A HERF=...>title</A>").
// The message is what stays; the link is none when its target is empty.
struct TCutLink {
  std::string Message;
  TOrderPtr Link;
};
TCutLink CutLinkFromText(std::string_view text);

}  // namespace ferian
