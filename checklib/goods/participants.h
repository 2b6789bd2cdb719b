// The participants of a declaration's boxes 2 (consignor), 8 (consignee),
// 9 (person responsible for financial settlement) and 14 (declarant): a
// participant registered in the country (its numbers, the registers of legal
// entities and natural persons, its address in the country) and a foreign
// participant (its country and addresses). The caller decides which of the
// two applies to a box.
#pragma once

#include <string_view>

namespace ferian {

class TDBFFile;
class TRuntime;

// The participant of box "2", "8", "9" or "14" on the current record of the
// header table, registered in the country: the reference to box 14 (codes
// 143 to 145), taxpayer and registration numbers (1, 9, 101, 105, 106, 110,
// 111, 115), the registers Reg_TI.dbf, Fizlic.dbf and sono.dbf, the identity
// document, the legal and actual address, phone and e-mail (15, 212).
// Nothing without a table or records.
void CheckParticipant(TRuntime& rt, std::string_view boxNumber, TDBFFile* table, bool report);

// A foreign participant: name and address, the country of the address against
// Countrs.dbf and the declaration's foreign country (685, 686), the number of
// a foreign declarant (135); the Russian numbers and identity document must be
// empty.
void CheckParticipantAddress(TRuntime& rt, std::string_view boxNumber, TDBFFile* table, bool report);

// An address city that needs no region or district: one that holds
// "МОСКВА", "ПЕТЕРБУРГ", "СПБ", "СП-Б" or "СЕВАСТОПОЛЬ", in either letter
// case ("г. Москва"), since a city is kept as it was typed. Every kind's
// address rule (participants, goods location, value declaration, vehicle
// card, release application) asks this one routine.
bool IsFederalCity(std::string_view city);

// The signatory acts on the company's charter, needing no power of attorney:
// the post holds "ДИРЕКТОР" and the authority document is not named
// "ДОВЕРЕННОСТЬ", both in either letter case ("Генеральный директор"), as a
// post is kept as typed. Box 54 of the declaration for goods and of the
// transit declaration and the signatory of a release application ask this
// one routine.
bool IsDirectorOnCharter(std::string_view post, std::string_view documentName);

}  // namespace ferian
