#include "app/errors.h"
#include "webmodule/TestF.h"

void TWebModule1::WebModule1TradeRetailAction(TWebModuleAction&, TWebRequest&, TWebResponse&, bool&) {
  throw DatabaseError("not built yet");
}
