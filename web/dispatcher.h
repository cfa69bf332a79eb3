// Dispatch by path: the action table is data, walked in its order.
#pragma once

#include "web/cgi_request.h"
#include "web/cgi_response.h"
#include "base/text.h"

#include <string_view>

// One row of a module's action table. A row without a handler matches but
// handles nothing, and the walk goes on.
template <class Module>
struct TWebActionItem {
  using Handler = void (Module::*)(TWebActionItem& Sender, TWebRequest& Request,
                                   TWebResponse& Response, bool& Handled);
  const char* Name;
  const char* PathInfo;
  bool Default;
  Handler OnAction;
};

// An action path matches the request's path information as a whole, letter
// case ignored. None of the program's paths holds a wildcard character.
inline bool ActionPathMatches(std::string_view action_path, std::string_view path_info) {
  return SameText(action_path, path_info);
}

// Runs the first matching action that has a handler; when none does, the
// default action runs without a path test. Gives whether a handler ran.
// `running`, when given, is set to the name of each action before its
// handler runs.
template <class Module, size_t N>
bool DispatchAction(Module& module, TWebActionItem<Module> (&actions)[N], TWebRequest& request,
                    TWebResponse& response, const char** running = nullptr) {
  bool handled = false;
  for (auto& action : actions) {
    if (!action.OnAction || !ActionPathMatches(action.PathInfo, request.PathInfo())) continue;
    handled = true;
    if (running) *running = action.Name;
    (module.*action.OnAction)(action, request, response, handled);
    if (handled) return true;
  }
  for (auto& action : actions) {
    if (!action.Default || !action.OnAction) continue;
    handled = true;
    if (running) *running = action.Name;
    (module.*action.OnAction)(action, request, response, handled);
    return handled;
  }
  return false;
}
