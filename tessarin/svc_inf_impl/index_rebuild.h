// Indexes that lost what they held, found when a user's environment starts,
// and built again from the entry databases, the store of record.
//
// Sentence index. Sembrit opens a damaged index empty and leaves the marker
// "<name>.rebuild" beside it, listing the files it kept (sembrit.h). The
// caller resets the index times of the sentence libraries on disk and only
// then removes the marker: a crash in between finds the marker again and
// resets again.
//
// Term dictionary. A trie file that datrie_dict_load refuses, or anything
// but a file under the trie's name, leaves shard 0 without its trie while
// ext.txt still gives the old ids their strings, so the next new id would
// inherit a stranger's strings; and a flush could never replace it. An
// ext.txt that is no file has lost every string. The caller resets the
// index times of the term libraries on disk, then sets the dictionary's
// files aside with SetDictionaryAside and loads an empty dictionary. The
// trie keeps its name until last, so at any crash the next start finds
// either the refused trie again or an empty dictionary whose libraries are
// already marked for indexing.
//
// A library marked so (CModelLibrary::kIndexTimeLost) gets a pass at every
// environment start until a pass ends for it (QueueLostIndexPasses).
#pragma once

#include <string>
#include <vector>

#include "dorvane.h"

namespace QVCLI_AGENT {
class CIndexer;
}

namespace tessarin {

// The files Sembrit kept for the index `name` in `folder`, as its marker
// lists them; false when there is no marker (the index is whole).
bool SentIndexLost(const std::string& folder, const std::string& name,
                   std::vector<std::string>* kept);
// Removes the marker once the rebuild is arranged; false when it stays.
bool ClearSentIndexLost(const std::string& folder, const std::string& name);

// Whether `dict`, just loaded from `folder`, lost what its files held: it
// refused the trie of shard 0 (the shard every term lives in), the trie is
// gone while ext.txt still holds strings, or "0.trie" or "ext.txt" names
// something that is no file (a folder, a symbolic link that loops or leads
// nowhere), which load passes by and no flush can replace.
bool DictionaryRefused(DatrieHandle dict, const std::string& folder);

// Keeps the dictionary files of `folder` ("0.trie", "0.ext", "ext.txt", each
// when present) under "<file>.kept-<n>", one n for the set, the first that
// is free for all of them, so an earlier kept set is never replaced. The
// bytes stay as they are (hard links; a folder is renamed whole); the names
// leave the dictionary's files, the trie last, each step on disk before the
// next. The kept names go to *kept. False when a file cannot be set aside;
// the trie then still holds its name.
bool SetDictionaryAside(const std::string& folder, std::vector<std::string>* kept);

// Queues a pass for every loaded term and sentence library marked with
// CModelLibrary::kIndexTimeLost; their number.
int QueueLostIndexPasses(QVCLI_AGENT::CIndexer& indexer);

}  // namespace tessarin
