// An in-process stand-in for the platform's web endpoints, for tests.
//
// It listens on 127.0.0.1 on a port of the system's choice and answers each
// request with a scripted reply, chosen by the "mod" and "act" query
// parameters, else by the path, else the fallback. It records every
// request with its query parameters and multipart form fields, so a test
// can check exactly what was sent. "Expect: 100-continue" is answered.
//
//   ts_testing::FakePlatform fake;
//   fake.SetReply("Lib", "get_lib_list", ScriptedReply::Json(R"({"result":true})"));
//   ... point the code under test at fake.ApiBase() ...
//   EXPECT_EQ(fake.Requests("Lib", "get_lib_list")[0].Field("token"), "t");
//
// Replies may carry headers of their own (a redirect's Location, a
// download's Content-Disposition), take their body from a file when they
// are served, and come in chunks without a length. A route may also
// compute its replies (SetHandler), as the entry store of
// fake_entry_store.h does for the sync calls, and its replies may be held
// back until the test lets them go (HoldReplies, Release), so that a test
// can act while the code under test waits for an answer.
//
// Waits (delays, stalls and holds) end early when the fake stops, so a test
// never hangs on its own server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace ts_testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;    // query parameters
  std::map<std::string, std::string> fields;   // form fields (multipart or url-encoded)
  std::map<std::string, std::string> file_names;  // multipart fields sent with a file name
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // the raw body

  std::string Mod() const { return Get(query, "mod"); }
  std::string Act() const { return Get(query, "act"); }
  bool HasField(const std::string& name) const { return fields.count(name) != 0; }
  // The field's value; empty when it was not sent.
  std::string Field(const std::string& name) const { return Get(fields, name); }

 private:
  static std::string Get(const std::map<std::string, std::string>& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? std::string() : it->second;
  }
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  int delay_ms = 0;  // wait this long before answering at all (503 if the fake stops)
  // Send the status and the first half of the body, then wait this long
  // before the rest; needs a body of two bytes or more.
  int stall_ms = 0;
  // Headers sent besides the content type, in this order.
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this file's bytes, read when the reply is served
  // (status 500 and no body when it cannot be read).
  std::string body_file;
  // Send the body in chunks, without a Content-Length.
  bool chunked = false;

  // A JSON body, as given.
  static ScriptedReply Json(const std::string& json, int status = 200);
  // Any status with a body.
  static ScriptedReply Status(int status, const std::string& body = std::string());
  // Status 200 and no body.
  static ScriptedReply Empty();
  // Status 200 with a body that is not JSON.
  static ScriptedReply Text(const std::string& text);
  // Status 200 with `bson` (a BSON document's bytes) zlib-compressed.
  static ScriptedReply ZippedBson(const std::string& bson);
  // The same from a JSON text (MongoDB extended JSON allowed); empty bson
  // bytes when `json` does not parse.
  static ScriptedReply ZippedBsonFromJson(const std::string& json);
  // Status 200 with the bytes of the file at `path`.
  static ScriptedReply File(const std::string& path,
                            const std::string& content_type = "application/octet-stream");
  // `status` (302 unless given) with a Location header.
  static ScriptedReply Redirect(const std::string& location, int status = 302);

  ScriptedReply& WithDelay(int ms) {
    delay_ms = ms;
    return *this;
  }
  ScriptedReply& WithStall(int ms) {
    stall_ms = ms;
    return *this;
  }
  ScriptedReply& WithHeader(const std::string& name, const std::string& value) {
    headers.emplace_back(name, value);
    return *this;
  }
  ScriptedReply& WithChunks() {
    chunked = true;
    return *this;
  }
};

// The BSON bytes of a JSON document; empty when it does not parse.
std::string BsonFromJson(const std::string& json);

// Makes the reply to one request. Runs on the server's threads, outside the
// fake's lock.
using ReplyHandler = std::function<ScriptedReply(const RecordedRequest&)>;

class FakeEntryStore;

class FakePlatform {
 public:
  // Starts listening at once; ok() tells whether it could.
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string Url() const;
  // The platform's API base as the agent keeps it, ending in '?', so that
  // "app=api&mod=...&act=..." can follow directly.
  std::string ApiBase() const;

  // Answers every request of a route with `reply`.
  void SetReply(const std::string& mod, const std::string& act, const ScriptedReply& reply);
  // Answers the requests of a route whose form fields include all of
  // `fields` (name to value) with `reply`; such replies go before the
  // route's standing reply, the first one set first.
  void SetReplyWhen(const std::string& mod, const std::string& act,
                    const std::map<std::string, std::string>& fields, const ScriptedReply& reply);
  void SetPathReply(const std::string& path, const ScriptedReply& reply);
  // Answers only the next request of a route; queued replies go first, in
  // the order queued, before the route's standing reply.
  void QueueReply(const std::string& mod, const std::string& act, const ScriptedReply& reply);
  void QueuePathReply(const std::string& path, const ScriptedReply& reply);
  // The reply for requests of routes without one (at start: status 404,
  // {"result":false,"errno":404,"msg":"no route"}).
  void SetFallback(const ScriptedReply& reply);
  // Answers the requests of a route with what `handler` makes of them;
  // queued and conditional replies go first, the standing reply is not used.
  void SetHandler(const std::string& mod, const std::string& act, ReplyHandler handler);
  void SetPathHandler(const std::string& path, ReplyHandler handler);
  // Serves "sync_entry_update" and "sync_entry_commit" from an entry store
  // of the fake's own from now on, and returns it (the same on every call).
  FakeEntryStore& ServeEntries();

  // Holds back the next `count` replies of a route (every later one when
  // `count` is negative) to requests whose form fields include all of
  // `when`, once they are made, until Release(`hold`), Stop() or two
  // minutes have passed; then each goes out as it was made. A handler has
  // run by then: a held commit is stored, its answer not sent.
  void HoldReplies(const std::string& mod, const std::string& act, const std::string& hold,
                   int count = 1, const std::map<std::string, std::string>& when = {});
  // Sends the replies held under `hold` and holds no more under it, until
  // HoldReplies names it again.
  void Release(const std::string& hold);
  // Waits until `count` replies in all were held under `hold`, at most
  // `timeout`.
  bool WaitHeld(const std::string& hold, size_t count, std::chrono::milliseconds timeout) const;

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> Requests(const std::string& mod, const std::string& act) const;
  size_t RequestCount() const;
  // Waits until at least `count` requests have arrived, at most `timeout`.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();

  // Ends every wait and stops listening; the destructor calls it.
  void Stop();

 private:
  struct Route {
    std::deque<ScriptedReply> queued;
    std::vector<std::pair<std::map<std::string, std::string>, ScriptedReply>> when;
    std::unique_ptr<ScriptedReply> standing;
    ReplyHandler handler;
    std::string hold;   // the hold its next replies wait for
    int hold_left = 0;  // how many more; negative: all
    std::map<std::string, std::string> hold_when;  // the fields of those held
  };
  struct Hold {
    size_t held = 0;
    bool released = false;
  };
  static std::string ModActKey(const std::string& mod, const std::string& act);
  static std::string PathKey(const std::string& path);
  // Whether the request's form fields include all of `fields`.
  static bool HasFields(const RecordedRequest& request,
                        const std::map<std::string, std::string>& fields);
  // The reply for `request`, or in `handler` what makes it; in `hold` the
  // hold it waits for, if any.
  ScriptedReply Pick(const RecordedRequest& request, ReplyHandler* handler, std::string* hold);
  // False when the fake stopped during the wait.
  bool Sleep(int ms);
  // Waits until `hold` is released; false when the fake stopped meanwhile.
  bool WaitRelease(const std::string& hold);
  void Handle(const httplib::Request& request, httplib::Response& response);
  void Serve(const ScriptedReply& reply, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, Hold> holds_;
  ScriptedReply fallback_;
  std::vector<RecordedRequest> requests_;
  std::unique_ptr<FakeEntryStore> entries_;
};

// Loads routes into `fake` from a JSON script file:
//   {"routes": [{"mod": "Lib", "act": "get_lib_list",   (or "path": "/mt")
//                "json": {...}            a JSON reply of this value, or
//                "bson": {...}            zipped BSON of this document, or
//                "body": "text",          a raw body,
//                "file": "name",          the bytes of a file (a relative
//                                         name from the script's folder),
//                "status": 200, "content_type": "...",
//                "headers": {"Location": "..."}, "chunked": false,
//                "delay_ms": 0, "stall_ms": 0, "once": false}],
//    "fallback": {... the same reply members ...},
//    "entries": true,           an entry store serves the sync calls
//    "holds": [{"mod": "Entry", "act": "sync_entry_commit",
//               "name": "commit", "count": 1}]}   (HoldReplies)
// False with a reason in `error` when the script cannot be read or is malformed.
bool LoadScriptFile(const std::string& path, FakePlatform* fake, std::string* error);

// Loads one standing route per file of `folder`: "<mod>.<act>.json" is a
// JSON reply of the file's text, "<mod>.<act>.bson.json" a zipped BSON reply
// of that JSON, "<mod>.<act>.txt" a plain-text reply. Pieces
// "<field>=<value>" after the action ("Entry.sync_entry_update.
// entry_lib_id=L1.bson.json") make the reply one for the requests with
// those form fields only (SetReplyWhen); such values hold no '.'. Other
// files are ignored. False when the folder cannot be read or a BSON file is
// no JSON.
bool LoadScriptFolder(const std::string& folder, FakePlatform* fake, std::string* error);

}  // namespace ts_testing
