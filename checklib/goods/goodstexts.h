// Texts and numbers of the goods-group, packaging and transport tables of a
// declaration: the text of box 31 item 1, the kilograms written in a
// packaging text, the packages sentence, the details sentence of a goods
// row, the serial numbers of a goods group (repeated within a declaration),
// the numbers of the customs register of intellectual property ("РОИС")
// with the marks they cover, and the count of transport records of a box.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
class TGtdInfo;
class TRuntime;
struct TRoisMarks;

// What GetGoodsGroupText gives: 0 or 1 the texts of box 31 item 1 (G31_1 and
// its text rows "01"), 2 those and the group rows "G1", 3 the group rows
// only (of the group number unless it is 0).
std::string GetGoodsGroupText(int goodsNo, TDBFFile& goodsTable, TDBFFile& groupTable, int mode, int groupNo);

// The kilograms written in a text ("БРУТТО 25.5КГ" gives 25.5); 0 without one.
// The marks "КГ", "KГ" (Latin K) and "КИЛОГ" are found as written, in
// capitals: a caller that reads its field upper-cased finds "кг" too.
double KilogramsFromText(std::string_view text);

// "общее количество (N шт) и общий вес (W кг)" of the package records
// (PKSIGN "3"); the totals go into the declaration's parameters.
std::string BuildPackagesText(TDBFFile& packages, TGtdInfo& info);

// The fields of a "+"-joined list that the table has, joined by "+", less
// the one named by without: a field the table lacks would empty the whole
// key that GetJoinedFields builds of them.
std::string PresentKeyFields(const TDBFFile& table, std::string_view fields, std::string_view without = {});

// "Артикул: A; Модель: M; Марка: B; Произв.: P" of the parts that are filled.
std::string BuildGoodsDetailsText(std::string_view article, std::string_view model, std::string_view brand,
                                  std::string_view maker);

// The serial numbers of the rows of the goods group (G31_15_SN required,
// code 710; a number already given in the declaration, code 711), with the
// user criteria on each row. The result: the count of real serial numbers;
// when there is none but the rows hold words, -1 for words that mean "no
// number" ("НЕТ", "БЕЗ", ...), else the count of filled rows.
int CheckSerialNumbers(TRuntime& rt, TDBFFile& groupTable, TDBFFile* restoreTable, int goodsNo, int groupNo,
                       int rowNo, std::string_view article, std::string_view model, std::string_view brand,
                       std::string_view maker);
// Forgets the serial numbers of the declaration (its check ended).
void ResetSerialNumbers(TRuntime& rt);

// The register rows of the goods item (G32G -1): the form of each number
// (code 32 on box "31"), its entry in the register (747 none, 649 with
// comments, 650 for a name that none of the marks carries), the country "RU"
// (119), and the marks that no row covers but the register knows (641).
// Returns the count of register rows.
int CheckRoisNumbers(TRuntime& rt, TDBFFile& groupTable, int goodsNo, std::string_view marks, bool report,
                     const TRoisMarks& register_, std::string_view tnvedCode);

// The transport records of the box; for box "18" each filled NTRANS1 and
// NTRANS2 counts once more.
int CountTransportNumbers(TDBFFile& transport, std::string_view box);

}  // namespace ferian
