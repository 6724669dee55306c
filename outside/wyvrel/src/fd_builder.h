// The final builder: collects the translations of the translated drafts by
// key, writes each source again with its sentences' translations (in place
// of them, or in a paragraph after each), and hands over the analysis with
// the sentence pairs.
#pragma once

#include "wyvrel_library.h"

namespace wyvrel {

class FdBuilder : public IFdBuilder {
 public:
  virtual ~FdBuilder() = default;

  WyvrelStatus Build(const std::string& files, const std::string& translated_files,
                     const std::string& options, IBuilderProgress* progress) override;
};

}  // namespace wyvrel
