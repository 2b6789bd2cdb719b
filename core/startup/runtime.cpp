/*
 * Gives a new runtime working headless interfaces, so it runs without windows.
 */
#include "core/startup/runtime.h"

namespace ferian {

// The log is declared before these members, so it outlives the objects given its address.
TRuntime::TRuntime()
    : messages(std::make_unique<THeadlessMessages>(&log)),
      pump(std::make_unique<THeadlessPump>()),
      loginUi(std::make_unique<THeadlessLogin>(&log)),
      refChooser(std::make_unique<THeadlessRefChooser>(&log)) {}

TRuntime::~TRuntime() = default;

}  // namespace ferian
