/*
 * Binds three XML document kind names to their check functions in the registry of the runtime
 * passed in; nothing is checked here, only stored for later dispatch.
 */
#include "checks/other/xml/register.h"

#include "checks/other/xml/express.h"
#include "checks/other/xml/release.h"
#include "checks/other/xml/staticform.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"

namespace ferian {

void RegisterXmlDocumentChecks(TRuntime& rt) {
  rt.Checkers.RegisterModel("EXPRESSCARGODECLARATION", CheckExpressCargoDeclaration);
  rt.Checkers.RegisterModel("STATICFORM", CheckStaticFormDocument);
  rt.Checkers.RegisterModel("APPRELEASEGOODSBEFOREDT", CheckAppReleaseGoodsBeforeDT);
}

}  // namespace ferian
