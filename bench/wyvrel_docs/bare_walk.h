// The anchor of the document builds: a bare libxml2 parse of a
// document.xml, a walk that joins each paragraph's w:t text, and ICU's
// sentence BreakIterator over it.
#pragma once

#include <unicode/brkiter.h>

#include <string>

namespace bench {

// The number of sentences the walk finds.
long BareWalk(const std::string& document_xml, icu::BreakIterator* it);

}  // namespace bench
