// TProjectToken: the main window's handle of its current project: the
// project's id, its position in the window's project list (-1 when not
// known) and, once the token has been checked against the list, the
// project map itself, shared with the list's entry.
#pragma once

#include <memory>
#include <string>

#include "client/framework/arc.h"
#include "client/framework/cvariant.h"

namespace quillon {

class TProjectToken;
using IProjectToken = std::shared_ptr<TProjectToken>;

class TProjectToken : public TArcObject {
 public:
  static IProjectToken CreateEmpty() { return Create(std::string()); }
  static IProjectToken Create(const std::string& aId) { return CreateByIndex(aId, -1); }
  static IProjectToken CreateByIndex(const std::string& aId, int aIndex) {
    return IProjectToken(new TProjectToken(aId, aIndex));
  }

  std::string Id;
  int Index = -1;
  CVariant Project;

 private:
  TProjectToken(std::string id, int index) : Id(std::move(id)), Index(index) {}
};

}  // namespace quillon
