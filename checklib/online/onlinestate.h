// The run state of the online registry checks: the HTTPS session of the
// progress window at work (or the run's own one without a window), and what
// lives for the check of one declaration: the failure flags of the registry
// kinds, the answers of the document searches and of the certification-body
// searches. The goods declaration's check opens the declaration's part with
// TRegistryDeclarationScope and closes it when its check ends.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ferian {

class TRuntime;
class TCheckForm;
class TRegistrySession;

// The registry kinds.
inline constexpr int kRegistryCertificates = 0;
inline constexpr int kRegistryDeclarations = 1;
inline constexpr int kRegistryStateRegPage = 2;
inline constexpr int kRegistryUnionPortal = 3;
inline constexpr int kRegistrySanitaryPage = 4;
inline constexpr int kRegistryAccredited = 5;
inline constexpr int kRegistryKinds = 6;

// One answer of a document search kept for the declaration.
struct TRegistryCacheEntry {
  int Status = 0;
  std::string BeginDate;
  std::string EndDate;
  std::string RegistryNumber;
  // The manufacturer's country codes, or none.
  std::shared_ptr<std::vector<std::string>> Countries;
};

struct TRegistryRunState {
  // ---- the session ----
  std::unique_ptr<TRegistrySession> FormSession;  // the session of SessionForm
  const TCheckForm* SessionForm = nullptr;
  std::unique_ptr<TRegistrySession> OwnSession;  // calls without a progress window

  // ---- one declaration's check ----
  std::array<bool, kRegistryKinds> RegistryFailed{};
  // By number as written, "|" and begin date (RegistryCache).
  std::unordered_map<std::string, TRegistryCacheEntry> RegistryCache;
  // By certification body code: its accreditation flags (CertBodyCache).
  std::unordered_map<std::string, int> CertBodyCache;

  TRegistryRunState();
  ~TRegistryRunState();
};

// The registry state of the run (made on first use).
TRegistryRunState& RegistryRunState(TRuntime& rt);

// Clears the failure flags and empties both caches.
void StartRegistryDeclaration(TRuntime& rt);
// Frees both caches and their country lists.
void EndRegistryDeclaration(TRuntime& rt);

// The online room's section of the check library's run state
// (checklib/libstate.h): the HTTPS session and the declaration's caches.
struct TOnlineRunState {
  std::shared_ptr<TRegistryRunState> Registry;
};

// This room's section of the run state; the second answers none before the
// run state exists.
TOnlineRunState& OnlineRunState(TRuntime& rt);
TOnlineRunState* FindOnlineRunState(TRuntime& rt);

// Start and end of one declaration's registry state, also when its check ends
// by an exception.
class TRegistryDeclarationScope {
 public:
  explicit TRegistryDeclarationScope(TRuntime& rt) : rt_(rt) { StartRegistryDeclaration(rt_); }
  ~TRegistryDeclarationScope() { EndRegistryDeclaration(rt_); }
  TRegistryDeclarationScope(const TRegistryDeclarationScope&) = delete;
  TRegistryDeclarationScope& operator=(const TRegistryDeclarationScope&) = delete;

 private:
  TRuntime& rt_;
};

}  // namespace ferian
