/* Sembrit: a persistent sentence index with fuzzy retrieval.
 *
 * An index lives in a folder under a name; its files are "<name>.sbs" (the
 * checksummed snapshot), "<name>.sbj" (the journal of index and delete
 * operations since the snapshot) and "<name>.lock". One indexer per index
 * holds the lock and writes; any number of matchers read. A matcher created
 * after IndexFlush, in this process or another, sees everything flushed.
 *
 * Texts are NUL-terminated UTF-16. Library and entry ids are decimal texts of
 * 32-bit integers. Handles are opaque; 0 is never valid, and a handle that is
 * not (or no longer) valid makes a call fail instead of crashing.
 *
 * The calls of one handle must not run concurrently; different handles may.
 *
 * Damaged files. No open rewrites a damaged file or destroys bytes it found;
 * whatever it must take away it first keeps in a file of its own beside the
 * index, "<file>.kept-<n>" ("01.sbj.kept-1"), n the first free number from
 * 1; Sembrit never removes a kept file. Only an indexer changes files, at
 * CreateIndexer and for damage found later (below):
 * - A journal whose last record a crash cut short (its header partial, or
 *   its length running past the end with no whole, intact record in the
 *   bytes after that length field) is cut back to its last whole record;
 *   the bytes cut off are kept first. The index is intact.
 * - A journal older than the snapshot (a compaction that a crash
 *   interrupted; the snapshot holds its records) is kept, then replaced.
 * - Any other damage (a bad journal header; a journal record that is whole
 *   but does not check out, or whose length no writer makes, wherever it
 *   lies; a length running past the end over whole, intact records; a
 *   damaged snapshot; a journal newer than its snapshot): the
 *   snapshot and the journal are both kept under new names,
 *   the index starts empty, and the marker file "<name>.rebuild" names the
 *   kept files, one per line ending in "\n" (a later damage appends to it).
 *   The marker is durable before the files leave their names.
 * The texts of a snapshot are not read at an open: each block of them is
 * checked when a match or a rewrite of the snapshot first reads it. A block
 * that does not check out is damage as above, found late: the match fails
 * (-4) and returns nothing, and the indexer's process sets both files aside
 * at once, writes the marker and goes on empty; without an indexer in the
 * process, matchers fail until one has.
 * While "<name>.rebuild" exists, the index lacks what was given to it
 * before the damage: the caller indexes everything again and then deletes
 * the marker, which Sembrit never does. A file that cannot be read at all
 * (a folder or a symlink loop in its place, no permission, a read error)
 * is left alone, and the open fails.
 */
#ifndef SEMBRIT_H_
#define SEMBRIT_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SEMBRIT_API __attribute__((visibility("default")))

typedef int64_t SembritHandle;

/* Opens the index `name` in the existing folder `folder` for writing. A
 * folder without index files is an empty index; so is one whose damaged
 * files this call has set aside (see "Damaged files" above). Fails (0) when
 * the folder is missing, the name is not 1 to 64 characters of
 * [A-Za-z0-9._-] (not starting with '.'), a file cannot be read, or another
 * indexer holds the index. */
SEMBRIT_API SembritHandle CreateIndexer(const char16_t* folder, const char16_t* name);

/* Stores `sentence` under the pair (libId, entryId). `reserved` is ignored
 * (callers pass 0). Returns 0 on failure (bad handle or id, null text), 1 when
 * stored, 2 when the pair already holds the same text or the text is empty
 * (nothing is stored then). Not durable before IndexFlush. */
SEMBRIT_API int IndexSent(SembritHandle indexer, int reserved, const char16_t* sentence,
                          const char16_t* libId, const char16_t* entryId);

/* Drops every text stored under the pair. An absent pair is no failure.
 * Returns 0, or a negative value for a bad handle or id. */
SEMBRIT_API int DeleteSentIndex(SembritHandle indexer, const char16_t* libId,
                                const char16_t* entryId);

/* Makes the operations so far durable (write and fdatasync of the journal).
 * Once the journal has outgrown a fraction of the snapshot, a thread of the
 * library rewrites the snapshot while the journal keeps taking changes; a
 * later flush puts the result in place. No flush waits for the rewrite.
 * Returns 0, or a negative value when the journal could not be written. */
SEMBRIT_API int IndexFlush(SembritHandle indexer);

/* Flushes what is pending and releases the index. */
SEMBRIT_API void DestoryIndexer(SembritHandle indexer);

/* Opens the index for one query. Fails (0) as CreateIndexer does, except that
 * a held lock does not matter, and also on damaged files: a matcher changes
 * no file, so it opens a damaged index only once an indexer has set the
 * damage aside. */
SEMBRIT_API SembritHandle CreateMatcher(const char16_t* folder, const char16_t* name);

/* Finds the stored pairs of the libraries `libIds` (decimal ids joined by
 * ",", 8-bit text) whose texts rate at least `minRate` against `query`, and
 * writes them to `result` (resultSize units, NUL-terminated) as
 *   {"result":[{"sent_id":"<entry>","lib_id":"<lib>","rate":<rate>},...]}
 * best first. `rate` is the token LCS match rate of the query against the
 * pair's best text, as stored. The list is exact: its rates are those of a
 * full scan. Whole items are written while they fit. `minRate` 0 means 30;
 * `extra` and `mode` are ignored (callers pass "" and 1). Returns the number
 * of items written, or a negative value: -1 bad handle, -2 bad argument or
 * library id, -3 a buffer too small for an empty result (16 units suffice),
 * -4 a damaged index (see "Damaged files"). */
SEMBRIT_API int MatchSent(SembritHandle matcher, int minRate, const char* libIds,
                          const char16_t* query, const char16_t* extra, char16_t* result,
                          int resultSize, int mode);

SEMBRIT_API void DestoryMatcher(SembritHandle matcher);

#ifdef __cplusplus
}
#endif

#endif /* SEMBRIT_H_ */
