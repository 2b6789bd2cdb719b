// Routines over the references that several checkers share: the exchange
// rate of a currency on a date with its unit count, the packaging mass of a
// goods item, a copy of the box-44 documents without repeats, the document
// code named in the message of the last reference row, and the masks of the
// customs offices a declaration may be lodged at.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TDBFFile;
class TRuntime;

// One rate stated in a reference row: the rate for a number of units.
struct TRateCandidate {
  std::string Units;  // unit count as written (Num / Kol)
  std::string Rate;   // rate for that count (M_Rate / OKURS)
};

// The choice among the candidate rows of a rate (in the order found): with an
// expected rate (the rate the document states) the first candidate equal to
// it, read per single unit when the document states it so; without one the
// last candidate. rate 0 and units 1 when nothing is found.
void ChooseCurrencyRate(const std::vector<TRateCandidate>& candidates, double expectedRate,
                        double& rate, int& units);

// GetCurrencyRate: the rate of the currency (letter code) on the date and the
// number of units it is given for. The rate in force on the first day of a
// run of rest days applies to the whole run and to the day after it. The
// expected rate is the rate the document states, or 0.
void GetCurrencyRate(TRuntime& rt, std::string_view currency, std::string_view date, double& rate,
                     double expectedRate, int& units);

// The packaging mass (entries of kind "3", "...КГ") of one goods item, or of
// all goods for goods number 0.
double SumPackagingWeight(TDBFFile* table, int goodsNo);

// A copy of the box-44 table in which a document already named for another
// goods item is dropped (a document named again for the same goods item, or
// one directly after its own last row, stays). Null without a table.
std::unique_ptr<TDBFFile> DistinctBox44Docs(TDBFFile* table);

// The rule of DistinctBox44Docs over records already told apart: docs[i]
// numbers the document (code, number, date, detail) of record i from 0 up;
// goodsNo(i) gives record i's goods number and is asked only for a document
// named again (the text must stay until the answer). Which records stay.
std::vector<bool> KeepDistinctBox44Records(const std::vector<int>& docs,
                                           const std::function<std::string_view(std::size_t)>& goodsNo);

// The document code named in the message of the last reference row (its
// second "\"-separated part) when Doc_44.Dbf knows it; the code otherwise.
std::string RefMsgDocCode(TRuntime& rt, std::string_view code);

// The masks of the current customs offices of a list of office codes (old
// codes followed to the current ones) for matching a declaration's office:
// "10130000" gives "10130*". Comma-separated, without repeats.
std::string CustomsOfficeMasks(TRuntime& rt, std::string_view officeCodes, std::string_view date);

inline bool IsValueOne(unsigned char value) { return value == 1; }

}  // namespace ferian
