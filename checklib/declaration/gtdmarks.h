// The answers to the questions about tariff references: those the
// declaration program recorded when the declaration was prepared (its marker
// file CheckGTD.$$$ in the documents folder) and those the user gave during
// the current run. The tariff lookups consult both before they ask again.
//
// CheckGTD.$$$ is a sequence of records, each one length byte and that many
// bytes of Windows-1251 text. The first record is the document's key; each
// following one is the marks line of one goods item, in goods order:
//   \NAME=c      the answer c to the question about reference NAME (the
//                reference's file name without extension); the second and
//                later questions about one reference put the occurrence
//                number before NAME (\2NAME=c);
//   \!NAME=...   "+", "-" or a text up to the next "\" (first line only);
//   \@MEMSOOTV=c the answer about conformity documents (first line only).
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;

inline constexpr const char* kCheckGtdMarksFile = "CheckGTD.$$$";

// LoadCheckGtdMarks: empties the marks list and, when the documents folder
// holds CheckGTD.$$$ written for this document key, reads its marks lines.
// A record that runs past the end of the file ends the reading with the lines
// read so far (and a log line).
void LoadCheckGtdMarks(TRuntime& rt, std::string_view docKey);

// GetCheckGtdMark: the recorded answer for goods item goodsIndex (from 1) and
// the occurrence (from 1) of the question about reference name (a file name;
// its extension is ignored): the answer digit as a number text; for the "\!"
// marks of the first line "1" (+), "65535" (-) or the text; for the
// conformity references "1" or "2" from "\@MEMSOOTV"; "-1" when none.
std::string GetCheckGtdMark(TRuntime& rt, int goodsIndex, int occurrence, std::string_view name);

// RememberAnswer: keeps reference ";" goods number ";" answer for the run,
// once.
void RememberAnswer(TRuntime& rt, std::string_view reference, int goodsNo, std::string_view answer);

// GetRememberedAnswer: the answer remembered for the reference and goods
// number: the first whole number of the stored answer; 0 when none. An entry
// answers only for exactly this reference and goods number.
int GetRememberedAnswer(TRuntime& rt, std::string_view reference, int goodsNo);

}  // namespace ferian
