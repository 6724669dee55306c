// The work items that travel through the agent's value queues, and the one
// builder of sync-request texts.
//
// Items are plain records copied into a std::any; a consumer tells them apart
// by their exact type and drops anything else (a text other than "quit"
// included). Ids are local ids; texts are UTF-8.
#pragma once

#include <cstdio>
#include <string>

// Index the library's entries that are not yet indexed.
struct LibIndexParam {
  int libId = 0;
  int libType = 0;  // 1 term library, 2 sentence library
};

// Take one term entry's two texts out of the term dictionary.
struct DelTermParam {
  int libId = 0;
  int localId = 0;
  std::string source;
  std::string target;
};

// Take one sentence entry out of the sentence index; source is only logged.
struct DelSentParam {
  int libId = 0;
  int localId = 0;
  std::string source;
};

// One request to the remote match service.
struct RemoteMatchParam {
  std::string text;
  int matchPattern = 0;  // 1 terms, 2 sentences, 3 both
  int srcLang = 0;
  int tarLang = 0;
  int matchRate = 0;
  int requestId = 0;
  std::string termLibs;  // platform ids joined by ","
  std::string sentLibs;
  std::string extra;  // never filled or read
};

// The reply to the request with the same requestId: the body of the remote
// answer, or empty when the request failed.
struct RemoteMatchRet {
  int requestId = 0;
  std::string result;
};

namespace tessarin {

// The sync request text {"libid":N,"lib_type":T,"sync_type":S}: members in
// this order, no blanks. The sync queue merges requests by text equality, so
// every writer must build them here. libType 1 term, 2 sentence; syncType 0
// manual, 1 timed.
inline std::string MakeSyncRequest(int libId, int libType, int syncType) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "{\"libid\":%d,\"lib_type\":%d,\"sync_type\":%d}", libId,
                libType, syncType);
  return buf;
}

}  // namespace tessarin
