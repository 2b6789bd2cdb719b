#!/usr/bin/env python3
"""Writes the sample kit's reference tables of countries and currencies.

The tables come from Debian's iso-codes data (package iso-codes): the codes
and English names from /usr/share/iso-codes/json, the Russian names from the
translations in /usr/share/locale/ru/LC_MESSAGES. The result is the readable
table descriptions of the kit (samples/zorvel/Ref/Countrs.dbf.txt and
Currency.dbf.txt), which the kit builder turns into DBF files at build time.

    tools/samplekit/make_iso_tables.py [KIT_REF_FOLDER]

Run it again when iso-codes changes; the output is sorted and stable.
"""
import gettext
import json
import os
import sys
import unicodedata

ISO_JSON = "/usr/share/iso-codes/json"
RU_MO = "/usr/share/locale/ru/LC_MESSAGES"

# Groups the checks read from the country description (field Descr).
EAEU = {"AM", "BY", "KZ", "KG", "RU"}
CIS_OTHER = {"AZ", "MD", "TJ", "UZ"}
EU = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE", "IT", "LV",
      "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"}
# Our own sample grouping for the tariff preferences (not an official list):
# developing countries, least developed countries, offshore territories;
# the preference system (РНБ) covers the first two.
DEVELOPING = {"CN", "IN", "BR", "VN", "EG", "ID"}
LEAST_DEVELOPED = {"BD", "AF", "ET", "NP"}
OFFSHORE = {"VG", "KY", "SC", "BZ"}
# A sample grouping of unfriendly countries (НЕДРУЖ), for the checks of the
# trading, dispatch and destination countries.
UNFRIENDLY = {"GB", "US"}
# Short names the declaration program writes in place of the standard's.
SHORT_NAMES = {"RU": "РОССИЯ"}
# Codes of the declaration program beside the standard's: the former Serbia
# and Montenegro, the European Union, a country unknown and several countries.
EXTRA_COUNTRIES = [("891", "CS", "SCG", "СЕРБИЯ И ЧЕРНОГОРИЯ", "Сербия и Черногория", "Serbia and Montenegro", ""),
                   ("", "EU", "", "ЕВРОСОЮЗ", "Европейский союз", "European Union", "EU"),
                   ("", "00", "", "НЕИЗВЕСТНА", "Страна неизвестна", "Unknown", ""),
                   ("", "99", "", "РАЗНЫЕ", "Разные страны", "Various", "")]

# Current rates of the sample kit (units, roubles for those units) on RATES_DATE.
# Sample values for the kit's documents, not official rates.
RATES_DATE = "20.01.2026"
RATES = {"USD": (1, "78.3150"), "EUR": (1, "91.0420"), "CNY": (1, "10.8560"),
         "JPY": (100, "50.2730"), "KZT": (100, "15.0910"), "BYN": (1, "26.4180"),
         "GBP": (1, "104.6350"), "CHF": (1, "97.5120")}


def translator(domain):
    with open(os.path.join(RU_MO, domain + ".mo"), "rb") as mo:
        return gettext.GNUTranslations(mo).gettext


def win1251(text):
    """The text as the DBF will hold it: letters outside Windows-1251 lose their accents."""
    out = []
    for ch in text:
        try:
            ch.encode("cp1251")
            out.append(ch)
        except UnicodeEncodeError:
            base = unicodedata.normalize("NFKD", ch)
            out.append("".join(c for c in base if not unicodedata.combining(c)) or "?")
    return "".join(out).replace("|", "/")


def country_descr(alpha2):
    groups = country_groups(alpha2)
    return (groups + " НЕДРУЖ").strip() if alpha2 in UNFRIENDLY else groups


def country_groups(alpha2):
    if alpha2 in EAEU:
        return "СНГ ТС ЕЭК"
    if alpha2 in CIS_OTHER:
        return "СНГ"
    if alpha2 in EU:
        return "EU"
    if alpha2 in DEVELOPING:
        return "РАЗВИВ РНБ"
    if alpha2 in LEAST_DEVELOPED:
        return "НЕРАЗВ РНБ"
    if alpha2 in OFFSHORE:
        return "ОФФШОР"
    return ""


def write_countries(folder):
    ru = translator("iso_3166-1")
    with open(os.path.join(ISO_JSON, "iso_3166-1.json"), encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    lines = [
        "# Страны мира: цифровой и буквенные коды, названия, группы стран.",
        "# Создано tools/samplekit/make_iso_tables.py из данных iso-codes.",
        "codepage 866",
        "field CODE C 3",
        "field ALFA2 C 2",
        "field ALFA3 C 3",
        "field KRNAME C 60",
        "field NAME C 120",
        "field NAME_ENG C 80",
        "field DESCR C 40",
        "field _DATE1 D",
        "field _DATE2 D",
    ]
    for c in sorted(countries, key=lambda c: c["numeric"]):
        short = SHORT_NAMES.get(c["alpha_2"]) or ru(c.get("common_name", c["name"]))
        full = ru(c.get("official_name", c["name"]))
        lines.append("row " + " | ".join([c["numeric"], c["alpha_2"], c["alpha_3"], win1251(short).upper(),
                                          win1251(full), win1251(c["name"]), country_descr(c["alpha_2"])]))
    for row in EXTRA_COUNTRIES:
        lines.append("row " + " | ".join(win1251(value) for value in row))
    with open(os.path.join(folder, "Countrs.dbf.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return len(countries) + len(EXTRA_COUNTRIES)


def write_currencies(folder):
    ru = translator("iso_4217")
    with open(os.path.join(ISO_JSON, "iso_4217.json"), encoding="utf-8") as f:
        currencies = json.load(f)["4217"]
    lines = [
        "# Валюты: цифровой и буквенный коды, название и текущий курс.",
        "# Создано tools/samplekit/make_iso_tables.py из данных iso-codes;",
        "# курсы - примерные значения для документов комплекта.",
        "codepage 866",
        "field CODE C 3",
        "field VNM C 3",
        "field NAME C 100",
        "field DATE D",
        "field NUM N 6",
        "field M_RATE N 12 4",
        "field _DATE1 D",
        "field _DATE2 D",
    ]
    for c in sorted(currencies, key=lambda c: c["numeric"]):
        row = [c["numeric"], c["alpha_3"], win1251(ru(c["name"]))]
        if c["alpha_3"] in RATES:
            units, rate = RATES[c["alpha_3"]]
            row += [RATES_DATE, str(units), rate]
        lines.append("row " + " | ".join(row))
    # The declaration program's row that heads the currencies whose rates it
    # does not list: a currency after it gets a warning on its rate.
    lines.append("row  |  | " + win1251("2 ПРОЧИЕ ВАЛЮТЫ"))
    with open(os.path.join(folder, "Currency.dbf.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return len(currencies)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "zorvel", "Ref")
    os.makedirs(folder, exist_ok=True)
    countries = write_countries(folder)
    currencies = write_currencies(folder)
    print(f"{countries} countries, {currencies} currencies written to {folder}")


if __name__ == "__main__":
    main()
