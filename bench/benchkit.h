// What the benchmarks over large declarations share: a scratch folder of the
// benchmark program, the kit's sample declaration made into a declaration of
// any number of goods items (tools/kitbuild/goodskit), and a runtime set up
// for the kit's XML electronic documents.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "checks/other/xml/register.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "tools/kitbuild/goodskit/goodskit.h"

namespace ferian::bench {

inline const std::string kBuild = FERIAN_BINARY_DIR;
inline const std::string kKit = kBuild + "/samples/";

// The kind's one procedure, "Default" under the declaration program's default
// key, checking the boxes given (all of the kind's boxes when none are).
inline void AddDefaultRegime(TDocInfo& kind, const std::string& boxes = {}) {
  TRegim regim;
  regim.Name = "Default";
  regim.Key = "QV_";
  regim.Boxes = boxes.empty() ? kind.AllBoxes() : boxes;
  kind.Regimes.push_back(regim);
}

// A scratch folder, made on first use and removed with everything in it when
// the program ends.
class TWorkFolder {
 public:
  TWorkFolder() {
    char pattern[] = "/tmp/ferian-bench-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) path_ = std::string(made) + "/";
  }
  ~TWorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& WorkFolder() {
  static const TWorkFolder folder;
  return folder.Path();
}

// The kit's declaration with n goods items, made once in the work folder.
inline const std::string& Declaration(int goodsCount) {
  static std::map<int, std::string> made;
  auto it = made.find(goodsCount);
  if (it != made.end()) return it->second;
  const std::string folder = WorkFolder() + "gtd" + IntToStr(goodsCount) + "/";
  TGoodsKitOptions options;
  options.GoodsCount = goodsCount;
  std::string error;
  if (!ExpandGoodsDeclaration(kKit + "docs/gtd1/", folder, options, error))
    std::fprintf(stderr, "benchmark: %s\n", error.c_str());
  return made[goodsCount] = folder;
}

// A runtime set up as the start-up sets it up for the kit, with the checks of
// the XML electronic documents registered and a progress window; false (and
// nothing set up after them) when the kit's document kinds cannot be read.
inline bool SetUpXmlKitRuntime(TRuntime& rt) {
  const std::string zorvel = kKit + "zorvel/";
  rt.ZrvPath = zorvel;
  rt.ZrvIniPath = zorvel + "Zrv.ini";
  rt.settings.RefFromZrvIni = true;
  ReadDeclProgramSettings(rt);
  ReadEdSettings(rt, rt.ZrvPath);
  rt.ParvekDir = kBuild + "/app/Parvek/";
  ReadErrorTexts(rt);
  ReadErrorLevels(rt);
  rt.UserErrFile = WorkFolder() + "UsrErrInf.Chk";
  rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
  if (!LoadDocKinds(rt)) return false;
  LoadDcfKinds(rt, rt.ZrvPath);
  RegisterXmlDocumentChecks(rt);
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  return true;
}

}  // namespace ferian::bench
