/* Dorvane: a term dictionary on a double-array trie.
 *
 * Terms are NUL-terminated UTF-8 keys (ASCII letters lowered) with an id
 * each; any number of extra-information strings hang on an id. A dictionary
 * lives in one folder: <shard>.trie (an 8192-byte header and the node
 * array), optional <shard>.ext record files, and ext.txt.
 *
 * Every function but create and delete returns -1 for a null handle. Record
 * arrays belong to the caller. One handle must not be used by two threads
 * at once. Messages go to standard output (format errors of a trie file to
 * standard error). */
#ifndef DORVANE_H_
#define DORVANE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DORVANE_API __attribute__((visibility("default")))

typedef void* DatrieHandle;

/* One hit of term extraction or prefix search. */
typedef struct TermHit {
  char term[320];   /* the key, at most 319 bytes, NUL-terminated */
  int64_t id;       /* local id + shard * 10000000 */
  char ext[2048];   /* the id's strings, each followed by "\n" */
} TermHit;

/* The result of an exact search. */
typedef struct TermLookup {
  int64_t id;
  char ext[2048];   /* the id's first string */
} TermLookup;

/* A dictionary in folder that refuses new terms once its tries take
 * maxBytes. Null for a null or empty folder. */
DORVANE_API DatrieHandle datrie_dict_create(int maxBytes, const char* folder);
/* Frees the dictionary without saving; a null handle is ignored. */
DORVANE_API void datrie_dict_delete(DatrieHandle h);
/* Reads the folder (made when missing): 0, or -1 when it cannot be made. */
DORVANE_API int datrie_dict_load(DatrieHandle h);
/* Adds both sides of each TAB-separated line as terms, each carrying the
 * other side as a string. 0, or -1 when the file cannot be opened. */
DORVANE_API int datrie_dict_import(DatrieHandle h, const char* path);
/* Adds term (when absent) and ext (when not null and new to the term).
 * The term's id, or -1. len has no effect. ext may not hold CR or LF. */
DORVANE_API int datrie_dict_add(DatrieHandle h, const char* term, const char* ext, int len);
/* 1 and *lookup filled when the folded term is a key, else 0. */
DORVANE_API int datrie_dict_exactsearch(DatrieHandle h, const char* term, TermLookup* lookup);
/* The first max keys that begin with the folded prefix; their number. */
DORVANE_API int datrie_dict_prefixsearch(DatrieHandle h, const char* prefix, TermHit* hits, int max);
/* The terms of text, longest first at each position, whose strings name one
 * of the comma-separated libIds; last found first. Their number. */
DORVANE_API int datrie_dict_get_terms(DatrieHandle h, const char* text, const char* libIds,
                                      TermHit* hits, int max);
/* Writes the tries that took new terms since they were last saved, and
 * ext.txt, each replaced whole. 0, or -1 when a file cannot be written: the
 * files on disk then stay as they were (ext.txt is not written after a trie
 * that failed) and the next flush writes the changes again. */
DORVANE_API int datrie_dict_flush(DatrieHandle h);
/* Lists the keys of a shard to path (standard output when null): their
 * number, or -1. */
DORVANE_API int datrie_dict_dump(DatrieHandle h, int shard, const char* path);
/* Makes ext the only string of term, adding the term when absent. */
DORVANE_API int datrie_set_extinfo(DatrieHandle h, const char* term, const char* ext);
/* Removes the strings of term equal to ext. 0, or -1. */
DORVANE_API int datrie_del_extinfo(DatrieHandle h, const char* term, const char* ext);

#ifdef __cplusplus
}  /* extern "C" */

#include <cstddef>
static_assert(sizeof(TermHit) == 2376 && offsetof(TermHit, id) == 320 && offsetof(TermHit, ext) == 328,
              "TermHit crosses the library boundary");
static_assert(sizeof(TermLookup) == 2056 && offsetof(TermLookup, ext) == 8,
              "TermLookup crosses the library boundary");
#endif

#endif  /* DORVANE_H_ */
