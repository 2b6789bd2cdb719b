// The parties of the application for release before the declaration: the
// applicant with its entry in the register of authorised economic operators,
// the consignor, the consignee, the goods location with the warehouses, the
// customs representative and the person who filled in the application.
#include "checks/other/xml/release.h"

#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/goods/participants.h"
#include "checklib/declaration/registers.h"
#include "checklib/numbers/taxnumbers.h"
#include "core/documents/document.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/refs/refdb.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

TRefCheckOptions Silent(bool onDate = false) {
  TRefCheckOptions options;
  options.Report = false;
  options.ValidityRequired = onDate;
  return options;
}

TRefCheckOptions Reported(bool onDate = false) {
  TRefCheckOptions options;
  options.Report = true;
  options.ValidityRequired = onDate;
  return options;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// ---- the applicant --------------------------------------------------------------------------

constexpr const char* kAeoNumber = "DeclarantDetails_RegisterDocumentIdDetails_RegistrationNumberId";
constexpr const char* kAeoCountry = "DeclarantDetails_RegisterDocumentIdDetails_CountryA2Code";
constexpr const char* kAeoKind = "DeclarantDetails_RegisterDocumentIdDetails_AEORegistryKindCode";
constexpr const char* kAeoReregistration = "DeclarantDetails_RegisterDocumentIdDetails_ReregistrationCode";

// The register number as the register keeps it: its first two "/" parts joined.
std::string AeoRegisterNumber(std::string_view number) {
  const std::vector<std::string> parts = SplitText(number, "/");
  if (parts.empty()) return {};
  return parts.size() > 1 ? parts[0] + parts[1] : parts[0];
}

// The applicant's entry in the register of authorised economic operators.
void CheckApplicantAeo(TReleaseCheck& check, const std::string& inn) {
  TRuntime& rt = check.rt;
  const std::string& date = check.DocDate();
  const std::string number = check.Value(kAeoNumber);
  const std::string category = check.Value("CategoryCode");
  if (!category.empty() && category != "01" && number.empty()) return;
  const std::string registered = AeoRegisterNumber(number);
  const TRefKey operating = LiteralKey("ДЕЙСТВУЕТ"_w);

  const std::string licence = HolderRegisterValue(rt, inn, "UEO.DBF", {"STATUS"}, {operating}, "NLIC", date);
  if (!licence.empty()) {
    if (number.empty()) {
      AddError(rt, kAeoNumber, 1, licence);
      return;
    }
    if (registered != licence &&
        !HasHolderRegisterRow(rt, inn, "UEO.DBF", {"STATUS", "NLIC"}, {operating, LiteralKey(registered)}, date))
      AddError(rt, kAeoNumber, 101, licence);
    check.ExpectValue(kAeoCountry, "RU");
    // One kind of the three: a list of kinds or a mask names no kind.
    const std::string kind = check.Value(kAeoKind);
    if (check.Required(kAeoKind) && kind != "1" && kind != "2" && kind != "3") AddError(rt, kAeoKind, 101);
    return;
  }
  if (number.empty()) {
    CheckEmptyBoxes(rt, true, {kAeoCountry, kAeoKind, kAeoReregistration}, 2, 0, nullptr, {});
    return;
  }
  // The register's texts are read as a reference row is: trimmed, the status
  // in capitals (a register served by the database keeps them as typed).
  const std::string holderInn = Trim(GetRefFieldValue(rt, "UEO.DBF", {"NLIC"}, {LiteralKey(registered)}, "INN"));
  const bool numberKnown = rt.CheckState.RefInfo.RowFound;
  if (holderInn == inn) {
    const std::string status = Trim(GetRefFieldValue(rt, "UEO.DBF", {"NLIC"}, {LiteralKey(registered)}, "STATUS"));
    if (!status.empty() && UpperText(status) != "ДЕЙСТВУЕТ"_w) {
      rt.CheckState.ObjectText = status;
      AddError(rt, kAeoNumber, 396);
    }
  } else if (!holderInn.empty()) {
    rt.CheckState.ObjectText = "свидетельства УЭО|"_w + holderInn;
    AddError(rt, kAeoNumber, 193);
  } else if (numberKnown) {
    CheckEmptyBoxes(rt, true, {kAeoNumber, kAeoCountry, kAeoKind, kAeoReregistration}, 2, 0, nullptr, {});
  } else if (rt.CheckState.RefInfo.RefMissing) {
    // A register that cannot be read does not deny the certificate.
    AddError(rt, kAeoNumber, 3);
  } else {
    AddError(rt, kAeoNumber, 4);
  }
}

// The organisation of a party: name, taxpayer number, registration number
// and, for a ten-digit taxpayer number, the reason code.
void CheckPartyOrganization(TReleaseCheck& check, const std::string& prefix) {
  check.Required(prefix + "_OrganizationName");
  const std::string innPath = prefix + "_RFOrganizationFeatures_INN";
  check.CheckInnBox(innPath);
  check.CheckOgrnBox(prefix + "_RFOrganizationFeatures_OGRN");
  if (check.Value(innPath).size() == 10) check.Required(prefix + "_RFOrganizationFeatures_KPP");
}

bool IsImport(const TReleaseCheck& check) { return check.info.Direction == "ИМ"_w; }

}  // namespace

void CheckReleaseApplicant(TReleaseCheck& check) {
  check.rt.CheckState.BoxLabel = "Заявитель"_w;
  check.Required("DeclarantDetails_OrganizationName");
  const char* innPath = "DeclarantDetails_RFOrganizationFeatures_INN";
  const std::string inn = check.CheckInnBox(innPath) ? check.Value(innPath) : std::string();
  check.CheckOgrnBox("DeclarantDetails_RFOrganizationFeatures_OGRN");
  // The consignee's reason code goes with an organisation as the applicant.
  if (inn.size() == 10) check.Required("ConsigneeDetails_RFOrganizationFeatures_KPP");
  CheckApplicantAeo(check, inn);
}

void CheckReleaseConsignor(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Отправитель"_w;
  if (IsImport(check)) {
    check.Required("ConsignorDetails_OrganizationName");
    if (check.Value("ConsignorDetails_EqualIndicator") == "1") AddError(rt, "ConsignorDetails_EqualIndicator", 101);
  } else if (check.Value("ConsignorDetails_EqualIndicator") != "1") {
    CheckPartyOrganization(check, "ConsignorDetails");
  }
}

void CheckReleaseConsignee(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Получатель"_w;
  if (IsImport(check)) {
    if (check.Value("ConsigneeDetails_EqualIndicator") != "1") CheckPartyOrganization(check, "ConsigneeDetails");
  } else {
    check.Required("ConsigneeDetails_OrganizationName");
    if (check.Value("ConsigneeDetails_EqualIndicator") == "1") AddError(rt, "ConsigneeDetails_EqualIndicator", 101);
  }
}

void CheckReleaseGoodsLocation(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Местонахождение товаров"_w;
  const std::string& date = check.DocDate();
  constexpr const char* officePath = "GoodsLocationDetails_CustomsOfficeCode";
  const std::string office = check.Value(officePath);

  // 1-2. The customs office and the country it lies in.
  std::string country = "RU";
  if (CheckRefValues(rt, "tam.dbf", {"Code"}, {BoxKey(officePath)}, date, Reported(true))) {
    if (Copy(office, 6, 3) == "000" || office == "10000010") AddError(rt, officePath, 162);
    const std::string name =
        AnsiUpperCase(GetRefFieldValue(rt, "tam.dbf", {"Code"}, {LiteralKey(office)}, "NAME100", date));
    if (Contains(name, "ЦЕНТР ЭЛЕКТРОННОГО ДЕКЛАРИРОВАНИЯ"_w) || Contains(name, "ЭЛЕКТРОННАЯ ТАМОЖНЯ"_w))
      AddError(rt, officePath, 101);
    country = Trim(GetRefFieldValue(rt, "tam.dbf", {"Code"}, {LiteralKey(office)}, "STRANA2", date));
  }
  constexpr const char* countryPath = "GoodsLocationDetails_CountryCode";
  if (!check.Filled(countryPath))
    AddError(rt, countryPath, 1, country);
  else if (!country.empty() && check.Value(countryPath) != country)
    AddError(rt, countryPath, 101, country);

  // 3-4. The transport mode and the kind of location.
  constexpr const char* modePath = "GoodsLocationDetails_GoodLocationTransportMeansDetails_UnifiedTransportModeCode";
  if (check.Required(modePath)) CheckRefValues(rt, "transp.dbf", {"Code"}, {BoxKey(modePath)}, {}, Reported());
  constexpr const char* kindPath = "GoodsLocationDetails_GoodsLocationCode";
  CheckRefValues(rt, "27_type.dbf", {"Code"}, {BoxKey(kindPath)}, date, Reported(true));

  // 5. A warehouse (11) or a temporary storage (21) of the registers, else
  // the document of the location.
  constexpr const char* warehousePath = "GoodsShipmentDetails_GoodsLocationDetails_RegisterDocumentIdDetails_DocId";
  const std::string kind = check.Value(kindPath);
  if (kind == "11" || kind == "21") {
    const char* table = kind == "11" ? "Skl_vh.dbf" : "Skl_ts.dbf";
    if (CheckRefValues(rt, table, {"NLIC"}, {BoxKey(warehousePath)}, {}, Reported())) {
      // Trimmed: a register served by the database pads its texts to the column's width.
      const auto field = [&](const char* column) {
        return Trim(GetRefFieldValue(rt, table, {"NLIC"}, {BoxKey(warehousePath)}, column));
      };
      if (!DateInRange(field("DBegin"), field("DEnd"), date)) AddError(rt, warehousePath, 151);
      const std::string officeOfWarehouse = field("Kodt");
      if (!officeOfWarehouse.empty() && !office.empty() && Copy(officeOfWarehouse, 1, 5) != Copy(office, 1, 5))
        AddError(rt, "G3012", 153, officeOfWarehouse);
      std::string modes = field("VidTrans");
      if (ListMatch("30", modes, BlankCommaSemicolon())) AddMissingWords("31,32", modes, ',');
      const std::string mode = check.Value(modePath);
      if (!modes.empty() && !mode.empty() && !ListMatch(mode, modes, BlankCommaSemicolon()))
        AddError(rt, warehousePath, 154);
    }
  } else {
    check.Required("GoodsLocationDetails_GoodsLocationDocDetails_PrDocumentNumber");
    check.Required("GoodsLocationDetails_GoodsLocationDocDetails_PrDocumentDate");
  }

  // 6-9. The address: a region is only a part of the address in the federal cities.
  std::string town = check.Value("GoodsLocationDetails_UnifiedAddressDetails_Town");
  if (town.empty()) town = check.Value("GoodsLocationDetails_UnifiedAddressDetails_City");
  check.Required("GoodsLocationDetails_UnifiedAddressDetails_Region", IsFederalCity(town) ? 0 : 1);
  if (town.empty()) AddError(rt, "GoodsLocationDetails_UnifiedAddressDetails_Town", 1);
  check.Required("GoodsLocationDetails_UnifiedAddressDetails_StreetHouse");
  CheckRefValues(rt, "Countrs.dbf", {"Alfa2", "KRNAME"},
                 {BoxKey("GoodsLocationDetails_UnifiedAddressDetails_CountryCode"), BoxKey("GoodsLocationDetails_UnifiedAddressDetails_CounryName")},
                 {}, Reported());
}

void CheckReleaseRepresentative(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Таможенный преставитель"_w;
  const std::string& date = check.DocDate();
  const std::string broker = "SignatoryRepresentativeDetails_BrokerRegistryDocDetails_";
  const std::string certificate = broker + "RegisterDocumentDetails_RegistrationNumberId";
  const std::string contract = "SignatoryRepresentativeDetails_RepresentativeContractDetails_";

  // No representative: none of its boxes is filled.
  if (CheckEmptyBoxes(rt, false, {certificate, contract + "PrDocumentNumber"}, 2, 0, nullptr, {})) {
    CheckEmptyBoxes(rt, true,
                    {broker + "DocKindCode", broker + "RegisterDocumentDetails_CountryA2Code", certificate,
                     contract + "INN", contract + "KPP", contract + "DocKindCode", contract + "PrDocumentName",
                     contract + "PrDocumentNumber", contract + "PrDocumentDate", contract + "DocStartDate",
                     contract + "DocValidityDate"},
                    2, 0, nullptr, {});
    return;
  }

  // 17-20. The certificate in the register of customs representatives.
  check.ExpectValue(broker + "DocKindCode", "09034");
  CheckRepresentativeCertificate(rt, true, certificate);
  const TRefKey registerNumber = LiteralKey(Trim(GetWordAt(1, check.Value(certificate), TCharSet("/"),
                                                                  TWordDelims::Strip)));
  const bool registered =
      CheckRefValues(rt, "Tampred.dbf", {"BKTLIC", "ST"}, {registerNumber, LiteralKey("RU")}, date, Silent());
  if (!registered && !rt.CheckState.RefInfo.RefMissing)
    AddError(rt, certificate, rt.CheckState.RefInfo.OutOfValidity ? 394 : 4, {}, nullptr, 2);
  // Trimmed: a register served by the database pads it to the column's width.
  const std::string brokerInn =
      registered ? Trim(GetRefFieldValue(rt, "Tampred.dbf", {"BKTLIC", "ST"}, {registerNumber, LiteralKey("RU")},
                                         "BROKINN", date))
                 : std::string();

  // 21-24. The representative's taxpayer number, the register's when it has one.
  const std::string innPath = contract + "INN";
  if (!check.Filled(innPath)) {
    AddError(rt, innPath, 1, brokerInn);
  } else if (!CheckNumericBoxes(rt, true, {innPath}, TNumericMode::IntegerOnly, 8)) {
    // The numeric test has recorded its 8 without a text; the register's
    // number added on the same field is dropped, as for the gross mass.
    AddError(rt, innPath, 8, brokerInn);
  } else if (!brokerInn.empty() && check.Value(innPath) != brokerInn) {
    AddError(rt, innPath, 5, brokerInn);
  } else {
    const std::size_t length = check.Value(innPath).size();
    if (length == 10 || length == 12)
      CheckInn(rt, true, innPath);
    else if (length != 11)
      AddError(rt, innPath, 111);
  }

  // 25-27. The reason code and its tax office.
  const std::string kppPath = contract + "KPP";
  if (check.Required(kppPath) && CheckNumericBoxes(rt, true, {kppPath}, TNumericMode::IntegerOnly, 8)) {
    const std::string kpp = check.Value(kppPath);
    if (kpp.size() == 9) {
      if (!CheckRefValues(rt, "sono.dbf", {"CODE"}, {LiteralKey(kpp.substr(0, 4))}, {}, Silent()) &&
          !rt.CheckState.RefInfo.RefMissing)
        AddError(rt, kppPath, 110, {}, nullptr, 2);
    } else {
      AddError(rt, kppPath, 115);
    }
  }

  // 28-31. The contract with the representative.
  check.ExpectValue(contract + "DocKindCode", "11002");
  check.Required(contract + "PrDocumentName");
  check.Required(contract + "PrDocumentNumber");
  if (!CompareDateTexts(check.Value(contract + "PrDocumentDate"), date, TDateOrder::LessOrEqual))
    AddError(rt, contract + "PrDocumentDate", 157, date);
}

void CheckReleaseSignatory(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Лицо, заполнившее заявление"_w;
  const std::string& date = check.DocDate();
  const std::string signing = "SignatoryPersonDetails_SigningDetails_";
  const std::string attorney = "SignatoryPersonDetails_PowerOfAttorneyDetails_";
  const std::string identity = "SignatoryPersonDetails_SignatoryPersonIdentityDetails_";

  // 1. The names against the signature certificates.
  DeclDatabaseOf(rt).CheckCertName(rt, signing + "PersonSurname", signing + "PersonName", signing + "PersonMiddleName",
                                    nullptr);

  // 2. The phones: an extension after a full number is a word with "ДО" and
  // digits; a word "доб." alone is a number of its own.
  const std::string phonePath = signing + "CommunicationDetails_Phone";
  if (check.Required(phonePath) && rt.GTDSetup.NormPhoneNums &&
      !PhoneListValid(check.Value(phonePath), TPhoneExtension::WithDigits))
    AddError(rt, phonePath, 404);

  // 3-5. The post and the kind of the authority document: a director acts
  // on the company's charter (11003), anyone else on a power of attorney.
  const std::string postPath = signing + "PersonPost";
  check.Required(postPath);
  const bool director = IsDirectorOnCharter(check.Value(postPath), check.Value(attorney + "PrDocumentName"));
  const std::string authorityKind = director ? "11003" : "11004";
  check.Required(attorney + "PrDocumentName");
  check.Required(attorney + "PrDocumentNumber");
  const std::string kindPath = attorney + "DocKindCode";
  if (!check.Filled(kindPath) || check.Value(kindPath) != authorityKind) AddError(rt, kindPath, 101, authorityKind);

  // 6-8. Its dates.
  const std::string issuePath = attorney + "PrDocumentDate";
  const std::string validityPath = attorney + "DocValidityDate";
  if (check.Required(issuePath) && !CompareDateTexts(check.Value(issuePath), date, TDateOrder::LessOrEqual))
    AddError(rt, issuePath, 157, date);
  if (CheckRequiredBoxes(rt, authorityKind == "11004", {validityPath}, 1, 0, nullptr)) {
    rt.CheckState.ObjectText = "документа подтв. полномочия"_w;
    if (!CompareDateTexts(date, check.Value(validityPath), TDateOrder::LessOrEqual))
      AddError(rt, validityPath, 201, date);
    rt.CheckState.ObjectText.clear();
    if (check.Filled(issuePath) &&
        !CompareDateTexts(check.Value(issuePath), check.Value(validityPath), TDateOrder::LessOrEqual))
      AddError(rt, validityPath, 203);
  }

  // 9. The identity document.
  TIdentityDocBoxes boxes;
  boxes.Kind = identity + "IdentityCardCode";
  boxes.KindAbbrev = identity + "IdentityCardName";
  boxes.Series = identity + "IdentityCardSeries";
  boxes.IssueDate = identity + "IdentityCardDate";
  boxes.SecondRequired = identity + "OrganizationName";
  boxes.Number = identity + "IdentityCardNumber";
  CheckIdentityDocument(rt, boxes, date);

  // 10. The day of signing is the application's date.
  const std::string signingPath = signing + "SigningDate";
  if (!check.Filled(signingPath))
    AddError(rt, signingPath, 1, date);
  else if (check.Value(signingPath) != date)
    AddError(rt, signingPath, 141, date);
}

}  // namespace ferian
