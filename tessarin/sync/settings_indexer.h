// The sync model's road to the indexer thread.
#pragma once

#include <any>

namespace tessarin {

// Hands `item` to the indexer that the settings hold (SetIndexer). While
// none is set the item is dropped with a warning: the next index pass of
// the library picks up what it would have done.
void PostToSettingsIndexer(std::any item);

}  // namespace tessarin
