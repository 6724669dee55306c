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
 * folder without index files is an empty index. Fails (0) when the folder is
 * missing, the name is not 1 to 64 characters of [A-Za-z0-9._-] (not starting
 * with '.'), the files are damaged, or another indexer holds the index. */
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

/* Makes the operations so far durable (write and fdatasync of the journal),
 * and rewrites the snapshot once the journal has outgrown a fraction of it.
 * Returns 0, or a negative value when the journal could not be written. */
SEMBRIT_API int IndexFlush(SembritHandle indexer);

/* Flushes what is pending and releases the index. */
SEMBRIT_API void DestoryIndexer(SembritHandle indexer);

/* Opens the index for one query. Fails (0) as CreateIndexer does, except that
 * a held lock does not matter. */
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
 * library id, -3 a buffer too small for an empty result (16 units suffice). */
SEMBRIT_API int MatchSent(SembritHandle matcher, int minRate, const char* libIds,
                          const char16_t* query, const char16_t* extra, char16_t* result,
                          int resultSize, int mode);

SEMBRIT_API void DestoryMatcher(SembritHandle matcher);

#ifdef __cplusplus
}
#endif

#endif /* SEMBRIT_H_ */
