// The to-translate builder: reads the sources, finds each unique sentence
// (a repeat is one whose key the build has seen before, in file order),
// looks its matches up, writes the drafts and hands over the analysis.
#pragma once

#include "library_context.h"
#include "wyvrel_library.h"

namespace wyvrel {

class WtdBuilder : public IWtdBuilder {
 public:
  explicit WtdBuilder(LibraryContext* library) : library_(library) {}
  virtual ~WtdBuilder() = default;

  WyvrelStatus Build(const std::string& files, const std::string& options,
                     IBuilderProgress* progress) override;

 private:
  LibraryContext* library_;
};

}  // namespace wyvrel
