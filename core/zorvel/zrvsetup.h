// The declaration program's settings as the checks need them: its reference
// folder, its SQL mode and the references it serves from SQL, the user's
// definitions, reference re-links, the tariff marks its user chose to ignore,
// the proxy through which it reaches the public registries, and the options
// its user set for filling and checking documents (Zrv.ini, ZrvInfo.Dat,
// Data/WZrvInfo.Dat, VornUpd.ini; all in DOS code page 866, only read).
//
// One TGTDSetup lives in the runtime object; ReadDeclProgramSettings fills it
// at start-up and again when the configuration window closes with OK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
class TIniFile;
class TDriveMap;

// Proxy for the public registries of conformity documents. The password is
// kept in plain text in memory only: it is never logged or written anywhere.
struct TProxySettings {
  int Mode = 1;  // FSAHTTPProxyMode: 0 own, 1 the updater's, 2 the system's
  bool Enabled = false;
  std::string Host;
  std::string Port;
  std::string Login;
  std::string Password;
  int Auth = 0;  // authentication method of the HTTPS client
};

// The record of the declaration program's settings and check options. Every
// option field is named after its key; its start value, key default, kind and
// conversion are in the one table of keys in zrvsetup.cpp.
struct TGTDSetup {
  // ---- settings ------------------------------------------------------------
  std::vector<std::string> UserDefs;    // key names of [UserDefs]
  // The same section's "name=value" lines: the values that conditions read
  // through "%name" (the names stay above for the callers that list them).
  std::vector<std::string> UserDefValues;
  bool SqlMode = false;                 // the program works with an SQL database
  std::string CanSqlRef;                // references it can serve from SQL
  std::string SqlRef;                   // references it does serve from SQL
  std::string ProfileRef;               // reference folder profile
  std::vector<std::string> RefReLinks;  // "name=value" lines of [RefReLinks]
  // Tariff marks to ignore: mark "=" start "|" end "|" answer.
  std::vector<std::string> IgnoreOrders;
  TProxySettings Proxy;
  // The national currency of the member state and the VAT-exemption references.
  std::string NationalCurrency = "RUB";
  std::string NationalCurrencyCode = "643";
  std::string VatExemptRefs = "Osv_Nds";

  // ---- [System] ------------------------------------------------------------
  std::string EdVer;       // electronic-document format version wanted, "AUTO" = newest
  std::string Palette;     // protocol palette file, empty unless it exists
  bool NoSert{};
  bool Index999{};
  std::string Index999Ex;  // tariff tables excluded from Index999
  int UseTolmar{};

  // ---- minimum prices -------------------------------------------------------
  bool UseMinPrices{};  // [GTD]
  std::string EuCountries;
  std::string EuCountriesDig;
  bool UseEuPrice{};

  // ---- [Sert], [Common], [Gtd] ------------------------------------------------
  std::string SertTypes2;  // prefix masks of certificate kinds, each ending "*"
  std::string ExcLblTobacco;
  std::string ExcLblAlcohol;
  bool SertSQL{};

  // ---- [GTD] integers ---------------------------------------------------------
  int RoundMethod{};
  int RoundG45{};
  int RoundG42{};
  int LicMil{};
  int LicMil1{};
  int LicMil2{};
  int OptListInt{};
  int VN2lines{};
  int PrefMinEURO{};
  int PrefNs22{};
  int AllEx20x{};
  int Sbor75{};
  int RemSborOnly{};
  int ExpROIS{};
  int Exc2017{};
  int EX18si{};
  int sbor2025bp{};
  int HidePassport{};
  int SborTodayRate{};
  int OilTSNoSbor{};
  double RoundBase6{};

  // ---- [GTD] yes/no, on by default ----------------------------------------------
  bool RoundBase2{};
  bool ImpTaxCheckSertificate{};
  bool ImpTaxCheckSertSng1{};
  bool AutoExc{};
  bool Sum500ex{};
  bool RoundStavka{};
  bool TrigPerNds{};  // the key is spelled "TrigпerNds", with a Cyrillic letter
  bool NDSPer2{};
  bool DTS2NS{};
  bool RnbAll{};
  bool PrefZerOO{};
  bool NSClearPay{};
  bool PrefExEs23x{};
  bool Iran11{};
  bool ExpCode2024{};

  // ---- [GTD] yes/no, off by default ---------------------------------------------
  bool G46From42{};
  bool SanEpCheckSert{};
  bool GBExcLblApart{};
  bool G46NoZero{};
  bool Netto2{};
  bool VietGG{};
  bool PrefNS44{};
  bool NOUM{};
  bool NOUMFORUR{};
  bool UMtoVV{};
  bool AllExLst{};
  bool AllEx0{};
  bool RoundVV{};
  bool UN2023{};
  bool ExPvd{};
  bool ExNtd{};
  bool ReExOS{};
  bool ml2404{};
  bool IntelW{};

  // ---- [GTD] texts ------------------------------------------------------------
  std::string ExtraOsv_nds;
  std::string IgnoreOrder;
  std::string G47Line2Code;
  std::string LicAddCodes;
  std::string NoLic01;
  std::string PrefOOPP;

  // ---- [GTDHide]: a switch and the boxes it hides ---------------------------------
  bool One1{};
  std::string One1F;
  bool Rub{};
  std::string RubF;
  bool Dog{};
  std::string DogF;
  bool List{};
  std::string ListF;
  bool Ex11{};
  std::string Ex11F;
  bool E95{};
  std::string E95F;
  bool PPim2{};
  std::string PPimF;
  bool Money{};
  std::string MoneyF;
  bool Kalinin{};
  std::string KalininF;
  bool IM7090{};
  std::string IM70F;

  // ---- [GTD.ArmTI] --------------------------------------------------------------
  bool GBNoEmptyK{};
  bool G31_13Always{};
  bool NumRecByTov{};
  bool EXPDSborDate{};
  bool RU{};
  bool G44Filter1{};
  bool ExpMainToLst{};
  bool ExpG313ToLst{};
  bool IM41DateFrom40{};
  bool NormPhoneNums{};
  int G4734One{};
  int TovarSm14{};
  int DTIAnyLevel{};
  std::string ExpLstG36;
  std::string INN_KPP_PLAT;
  std::string KMP2TovGDate;
  std::string VQPlaces;

  // ---- [DS1] and [DS2]: customs value declarations ------------------------------------
  struct TDtsOptions {
    bool CopyG1FromG9{};
    bool CopyG1FromG9Ek{};
    bool CopyG2FromG9{};
    bool CopyG2FromG9Ek{};
    int CopyG2BfromG54N{};
    int RoundRub{};   // decimals of amounts in roubles
    int RoundVal1{};  // the three decimals read from the one key RoundVal
    int RoundVal2{};
    int RoundVal3{};
    bool UseSG0{};
    bool ExpSG0{};
    bool ExpSG0Text{};
    bool HideCod4{};
    std::string G4Mask;
    std::string G5Mask;
    bool Pr500ex{};
    int FillG4G5{};
    bool Valuta{};
    bool G452Method6x{};
  };
  TDtsOptions DS1;
  TDtsOptions DS2;

  // ---- [OPS], [OP2] -------------------------------------------------------------
  bool FlatNums{};
  bool Code0000{};
  bool Zero0000to9999{};  // key "0000to9999"

  // ---- [KUT] --------------------------------------------------------------------
  std::string TSCodes22;
  std::string SHCodes22;
  std::string SMCodes22;
  std::string kvt2;
  int PowerFormat{};   // decimals of horse power
  int PowerFormat2{};  // decimals of kilowatts
  int VolumeFormat{};  // decimals of the engine volume
  bool NumByTovar{};
  bool MrkRus{};
  bool AvtoKvt{};
  bool ExpAvtOnly87x{};
  int Owner{};

  // ---- [INV] --------------------------------------------------------------------
  bool CBCalcDvaOdin{};
  bool CheckPBlist{};

  TGTDSetup() { Reset(); }
  // Every field to its start value (the values a missing Zrv.ini leaves).
  void Reset();
};

// Where the declaration program's files are, as the settings reader found them.
struct TDeclProgramPlace {
  std::string ZrvPath;     // its folder, native, ending with '/'
  std::string ZrvIniPath;  // its settings file, native
  // The reference folder follows the program's settings (a run for its
  // machine-readable protocol, or the option RefFromZrvIni).
  bool RefDirFromZrvIni = false;
};

// The login page of the public registry of conformity documents; the system
// proxy is asked for this address.
inline constexpr std::string_view kConformityRegistryLoginUrl = "https://pub.fsa.gov.ru/login";

// Fills rt.GTDSetup from the declaration program's files (resetting it first)
// and may replace refDir by the folder its settings name. Never fails: missing
// files leave the start values.
void ReadDeclProgramSettings(TRuntime& rt, const TDeclProgramPlace& place, std::string& refDir);

// The same for the run: the folders and modes the settings reader put into the
// runtime (ZrvPath, ZrvIniPath, RefDir, GtProtocolMode, RefFromZrvIni); also
// hands the wanted electronic-document format version (EdVer) to the runtime.
void ReadDeclProgramSettings(TRuntime& rt);

// The reference folder named by key RefersPath of [System] of the opened
// settings file, as a native folder ending with '/'.
std::string ReadRefersPath(const TDriveMap& drives, std::string_view zrvPath, const TIniFile& zrvIni);

// The system's proxy for a URL. On this system that is the proxy named by the
// environment (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY), unless no_proxy
// names the host. Result 0 with the proxy list ("host:port", empty when no
// proxy is configured) and the bypass list.
struct TProxyInfo {
  std::string Proxy;
  std::string Bypass;
  bool AutoDetected = false;
};
int GetProxyForUrl(std::string_view url, TProxyInfo& info);

// The stored proxy password (pairs of hexadecimal digits) in plain text.
std::string UnscrambleProxyPassword(std::string_view stored);

}  // namespace ferian
