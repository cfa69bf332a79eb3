// Program start: one CGI request per process.
#include "app/cgi_request.h"
#include "app/cgi_response.h"
#include "app/errors.h"
#include "webmodule/TestF.h"

#include <cstdio>
#include <memory>

namespace {

std::string KindName(const std::exception& error) {
  if (auto* known = dynamic_cast<const KorvanError*>(&error)) return known->KindName();
  return "Exception";
}

}  // namespace

int main() {
  std::unique_ptr<TWebRequest> request;
  TWebResponse response;
  std::unique_ptr<TWebModule1> module;
  try {
    request = std::make_unique<TWebRequest>(TWebRequest::ProcessEnvironment, stdin);
    module = std::make_unique<TWebModule1>(*request, response);
  } catch (const std::exception& error) {
    SendFallbackErrorResponse(stdout, KindName(error), error.what());
    return 0;
  }
  try {
    module->Dispatch();
  } catch (const std::exception& error) {
    response.SetErrorResponse(error.what(), request->PathInfo());
  }
  response.Send(stdout, request->ProtocolVersion());
  return 0;
}
