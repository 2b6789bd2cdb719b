// Presence tests planted for tools/presence/presence_tests.py: the listed
// ones pass, the one marked below is named, and neither a comment's nor a
// text's HasField("G98") counts.
namespace plant {

bool HasLineField(Table& table, std::string_view field) { return table.HasField(field); }

class TRow {
 public:
  void Rule(Table& table) {
    const std::string text = "table.HasField(\"G98\")";
    if (table.HasField("NGR") && Field("NGR") != "31") Report("NGR");
    if (!table.HasField("G99")) return;  // planted: not listed
    Report("G99");
  }

 private:
  void Report(std::string_view field) {
    if (HasLineField(table_, field)) AddError(field);
  }
};

}  // namespace plant
