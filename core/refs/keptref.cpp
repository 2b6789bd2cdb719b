#include "core/refs/keptref.h"

#include "core/files/fileio.h"
#include "core/refs/refhost.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

bool SameRefLocations(const TRuntime& rt, const TRefLocations& where) {
  return where.FindRegTiInBase == rt.settings.FindRegTiInBase && where.GtProtocolMode == rt.GtProtocolMode &&
         where.RefDir == rt.RefDir && where.AddRefDir == rt.AddRefDir && where.ZrvPath == rt.ZrvPath &&
         where.DocBaseDir == rt.DocBaseDir && where.ProfileRef == rt.GTDSetup.ProfileRef &&
         where.RefReLinks == rt.GTDSetup.RefReLinks;
}

bool FindAndOpenReference(TRuntime& rt, std::string_view name, TKeptReference& kept, TDBFFile*& table) {
  // The cache's generation changes whenever a kept table could be gone or
  // the names found be forgotten. The document's tables are found by file
  // name in Latin folding (SameText): a found name that folds to the asked
  // one finds the same table, so it is not asked for twice.
  if (kept.Table && kept.Name == name && SameRefLocations(rt, kept.Where) && !FindTableInCheck(rt, kept.AskedFile) &&
      (kept.FoundFile == kept.AskedFile || SameText(kept.FoundFile, kept.AskedFile) ||
       !FindTableInCheck(rt, kept.FoundFile))) {
    // Tables read or taken since (the first uses of other references) leave
    // the kept one as it was: it still answers while the name is still
    // found at its path and the cache still holds it under that path, as
    // the search below would find them.
    const std::uint64_t generation = rt.RefCache.Generation();
    if (kept.CacheGeneration != generation) {
      const std::string* path = rt.RefCache.FindResolved(kept.Where, name);
      if (path && *path == kept.Path && rt.RefCache.Find(kept.Path) == kept.Table) kept.CacheGeneration = generation;
    }
    if (kept.CacheGeneration == generation) {
      table = kept.Table;
      return true;
    }
  }
  kept.Table = nullptr;
  // The name is searched in the kept path's room: a name not found on every
  // question forms its last path there without a new allocation each time.
  std::string& path = kept.Path;
  path.assign(name);
  table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table) || !table) return false;
  // A table of the document under check is asked for anew every time. A
  // table the cache holds is none of the document's: OpenReference found no
  // table of the found name there, nor then of a name the same in Latin
  // folding (SameText), before it took the cache's.
  std::string askedFile = ExtractFileName(name);
  std::string foundFile = ExtractFileName(path);
  const bool sameFile = askedFile == foundFile || SameText(askedFile, foundFile);
  if (sameFile
          ? !rt.RefCache.Owns(table) && FindTableInCheck(rt, askedFile)
          : FindTableInCheck(rt, askedFile) || (!rt.RefCache.Owns(table) && FindTableInCheck(rt, foundFile)))
    return true;
  kept.Name = std::string(name);
  kept.Table = table;
  kept.CacheGeneration = rt.RefCache.Generation();
  if (!SameRefLocations(rt, kept.Where)) kept.Where = RefLocationsOf(rt);
  kept.AskedFile = std::move(askedFile);
  kept.FoundFile = std::move(foundFile);
  return true;
}

}  // namespace ferian
