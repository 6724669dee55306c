/*
 * Answers HTTP requests on a loopback port with scripted replies and keeps a record of what
 * arrived. On a server thread, Handle copies the request into a RecordedRequest, lets Pick choose
 * a reply or a handler, records the request, sits out a hold and a delay, and passes the reply to
 * Serve. The test's thread fills routes_ and reads requests_ meanwhile, so both sides take mutex_.
 * The one condition variable, changed_, announces arrivals, held replies, releases and the stop,
 * and its waiters recheck their own condition after a wake-up. Stop has to end those waits before
 * it joins the server thread.
 */
#include "testing/fake_platform.h"

#include <bson.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "testing/fake_entry_store.h"

namespace ts_testing {

ScriptedReply ScriptedReply::Json(const std::string& json, int status) {
  ScriptedReply r;
  r.status = status;
  r.body = json;
  return r;
}

ScriptedReply ScriptedReply::Status(int status, const std::string& body) {
  ScriptedReply r;
  r.status = status;
  r.body = body;
  return r;
}

ScriptedReply ScriptedReply::Empty() { return Status(200); }

ScriptedReply ScriptedReply::Text(const std::string& text) {
  ScriptedReply r = Status(200, text);
  r.content_type = "text/plain";
  return r;
}

ScriptedReply ScriptedReply::ZippedBson(const std::string& bson) {
  // compressBound gives the worst-case size, so the buffer is large enough whatever the input.
  // compress then overwrites size with the length really used, and the resize below cuts the
  // string to it; a failure leaves an empty body with status 200.
  uLongf size = compressBound(bson.size());
  std::string zipped(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(zipped.data()), &size,
               reinterpret_cast<const Bytef*>(bson.data()), bson.size()) != Z_OK)
    size = 0;
  zipped.resize(size);
  ScriptedReply r = Status(200, zipped);
  r.content_type = "application/octet-stream";
  return r;
}

ScriptedReply ScriptedReply::ZippedBsonFromJson(const std::string& json) {
  return ZippedBson(BsonFromJson(json));
}

ScriptedReply ScriptedReply::File(const std::string& path, const std::string& content_type) {
  ScriptedReply r = Status(200);
  r.body_file = path;
  r.content_type = content_type;
  return r;
}

ScriptedReply ScriptedReply::Redirect(const std::string& location, int status) {
  // WithHeader returns a reference to the temporary made by Status, which is copied into the
  // return value before the temporary is destroyed.
  return Status(status).WithHeader("Location", location);
}

std::string BsonFromJson(const std::string& json) {
  bson_error_t error;
  bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()),
                                   static_cast<ssize_t>(json.size()), &error);
  if (!doc) return std::string();
  // The document owns its buffer, so the bytes are copied before bson_destroy. The length is
  // passed along because BSON contains zero bytes.
  std::string bytes(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len);
  bson_destroy(doc);
  return bytes;
}

FakePlatform::FakePlatform()
    : server_(std::make_unique<httplib::Server>()),
      fallback_(ScriptedReply::Json(R"({"result":false,"errno":404,"msg":"no route"})", 404)) {
  // The patterns match every path, so the choice of a reply is left to Pick and routes can be
  // added or changed while the server runs.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->set_keep_alive_max_count(100);
  port_ = server_->bind_to_any_port("127.0.0.1");
  // A failed bind leaves port_ at 0, which makes ok() false. No thread is started then, so Stop
  // has nothing to join.
  if (port_ <= 0) {
    port_ = 0;
    return;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the accept loop runs, so wait for it (bounded).
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stop runs before the members are destroyed. entries_, routes_ and mutex_ are declared after
// thread_ and so go first, while a running server thread would still use them.
FakePlatform::~FakePlatform() { Stop(); }

void FakePlatform::Stop() {
  {
    // Set under the lock, so that a waiter which has just found stopping_ false cannot miss the
    // notification that follows.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Comes after the notification, since a request still in a delay or a hold would keep the join
  // waiting. After the first join the thread is no longer joinable, so a second call, such as the
  // destructor's, skips this.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string FakePlatform::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakePlatform::ApiBase() const { return Url() + "/index.php?"; }

// Both kinds of route share the map routes_, and the prefixes keep them apart:
// "mod=Lib&act=get_lib_list" against "path=/mt".
std::string FakePlatform::ModActKey(const std::string& mod, const std::string& act) {
  return "mod=" + mod + "&act=" + act;
}

std::string FakePlatform::PathKey(const std::string& path) { return "path=" + path; }

void FakePlatform::SetReply(const std::string& mod, const std::string& act,
                            const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an earlier standing reply and leaves the route's queue, conditional replies, handler
  // and hold as they are. A handler on the same route still goes first.
  routes_[ModActKey(mod, act)].standing = std::make_unique<ScriptedReply>(reply);
}

void FakePlatform::SetReplyWhen(const std::string& mod, const std::string& act,
                                const std::map<std::string, std::string>& fields,
                                const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appended, so when two entries match a request the earlier one answers. Empty `fields` match
  // any request of the route and thus hide its handler and standing reply.
  routes_[ModActKey(mod, act)].when.emplace_back(fields, reply);
}

void FakePlatform::SetPathReply(const std::string& path, const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[PathKey(path)].standing = std::make_unique<ScriptedReply>(reply);
}

void FakePlatform::QueueReply(const std::string& mod, const std::string& act,
                              const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[ModActKey(mod, act)].queued.push_back(reply);
}

void FakePlatform::QueuePathReply(const std::string& path, const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[PathKey(path)].queued.push_back(reply);
}

void FakePlatform::SetFallback(const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = reply;
}

void FakePlatform::SetHandler(const std::string& mod, const std::string& act,
                              ReplyHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty handler counts as none in Pick, so setting one brings the standing reply back.
  routes_[ModActKey(mod, act)].handler = std::move(handler);
}

void FakePlatform::SetPathHandler(const std::string& path, ReplyHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[PathKey(path)].handler = std::move(handler);
}

FakeEntryStore& FakePlatform::ServeEntries() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!entries_) {
    entries_ = std::make_unique<FakeEntryStore>();
    FakeEntryStore* store = entries_.get();
    // The handlers keep a plain pointer to the store, which entries_ owns for as long as the fake
    // lives. They are installed on the first call alone, so a handler that a test sets on these
    // routes later is not replaced by another call.
    routes_[ModActKey("Entry", "sync_entry_update")].handler = [store](const RecordedRequest& r) {
      return store->Update(r);
    };
    routes_[ModActKey("Entry", "sync_entry_commit")].handler = [store](const RecordedRequest& r) {
      return store->Commit(r);
    };
  }
  return *entries_;
}

void FakePlatform::HoldReplies(const std::string& mod, const std::string& act,
                               const std::string& hold, int count,
                               const std::map<std::string, std::string>& when) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A route has one hold at a time: a new call replaces its name, count and fields.
  Route& route = routes_[ModActKey(mod, act)];
  route.hold = hold;
  route.hold_left = count;
  route.hold_when = when;
  // Makes a released name usable again. The held count is not reset, so after one reply held in a
  // first round, WaitHeld needs a count of 2 to see the next.
  holds_[hold].released = false;
}

void FakePlatform::Release(const std::string& hold) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag also covers a request that Pick has given this hold but that has not begun to wait:
    // it finds the hold released and passes. Zeroing hold_left keeps later requests from taking
    // the hold, even where the count was negative.
    holds_[hold].released = true;
    for (auto& [key, route] : routes_)
      if (route.hold == hold) route.hold_left = 0;
  }
  changed_.notify_all();
}

bool FakePlatform::WaitHeld(const std::string& hold, size_t count,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // A name that was never mentioned gives false even for a count of 0. Release does not lower the
  // held count, so this also succeeds after the replies have gone out.
  return changed_.wait_for(lock, timeout, [&] {
    auto it = holds_.find(hold);
    return it != holds_.end() && it->second.held >= count;
  });
}

std::vector<RecordedRequest> FakePlatform::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakePlatform::Requests(const std::string& mod,
                                                    const std::string& act) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_)
    if (r.Mod() == mod && r.Act() == act) out.push_back(r);
  return out;
}

size_t FakePlatform::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool FakePlatform::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts what requests_ holds now, so after ClearRequests the count starts from zero again.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakePlatform::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

bool FakePlatform::HasFields(const RecordedRequest& request,
                             const std::map<std::string, std::string>& fields) {
  // With no fields this is true for any request. The HasField test tells a field that was not sent
  // from one sent empty, as Field returns an empty string for both.
  return std::all_of(fields.begin(), fields.end(), [&](const auto& field) {
    return request.HasField(field.first) && request.Field(field.first) == field.second;
  });
}

ScriptedReply FakePlatform::Pick(const RecordedRequest& request, ReplyHandler* handler,
                                 std::string* hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The mod and act route is tried before the path route. A route that exists but has no reply to
  // give, for instance one that just has a hold, falls through to the next key and then to the
  // fallback, and that reply is held.
  for (const std::string& key : {ModActKey(request.Mod(), request.Act()), PathKey(request.path)}) {
    auto it = routes_.find(key);
    if (it == routes_.end()) continue;
    Route& route = it->second;
    // A count of 1 drops to 0 here, so the next request passes; a negative count stays as it is
    // and goes on holding.
    if (route.hold_left != 0 && HasFields(request, route.hold_when)) {
      *hold = route.hold;
      if (route.hold_left > 0) --route.hold_left;
    }
    if (!route.queued.empty()) {
      ScriptedReply reply = route.queued.front();
      route.queued.pop_front();
      return reply;
    }
    for (const auto& [fields, reply] : route.when) {
      if (HasFields(request, fields)) return reply;
    }
    // The handler is copied out and run by Handle after the lock is gone. mutex_ is not recursive,
    // so a handler that calls back into the fake would otherwise block itself.
    if (route.handler) {
      *handler = route.handler;
      return ScriptedReply();
    }
    if (route.standing) return *route.standing;
  }
  return fallback_;
}

bool FakePlatform::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Notifications meant for other waiters do not shorten the sleep, because the condition looks at
  // stopping_ alone.
  return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

bool FakePlatform::WaitRelease(const std::string& hold) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counted and announced before the wait, so WaitHeld can return while the reply is still being
  // held.
  ++holds_[hold].held;
  changed_.notify_all();
  // A hold that nobody releases ends with the test, at the latest.
  changed_.wait_for(lock, std::chrono::minutes(2),
                    [&] { return stopping_ || holds_[hold].released; });
  return !stopping_;
}

void FakePlatform::Handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  rec.body = req.body;
  // httplib merges query and url-encoded form parameters; keep them apart.
  const size_t question = req.target.find('?');
  // Parsed from the raw target. For a repeated name, emplace keeps the first value it meets.
  if (question != std::string::npos) {
    httplib::Params query;
    httplib::detail::parse_query_text(req.target.substr(question + 1), query);
    for (const auto& [name, value] : query) rec.query.emplace(name, value);
  }
  for (const auto& [name, part] : req.files) {
    rec.fields.emplace(name, part.content);
    if (!part.filename.empty()) rec.file_names.emplace(name, part.filename);
  }
  // A prefix test, so a header with a parameter such as "; charset=UTF-8" matches too.
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    for (const auto& [name, value] : form) rec.fields.emplace(name, value);
  }
  for (const auto& [name, value] : req.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    rec.headers.emplace(lower, value);
  }
  ReplyHandler handler;
  std::string hold;
  ScriptedReply reply = Pick(rec, &handler, &hold);
  // Runs before the request is recorded, so once WaitForRequests sees a request, its handler's
  // effects are in place. Recording moves rec away and therefore has to come after this.
  if (handler) reply = handler(rec);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(rec));
  }
  changed_.notify_all();
  if (!hold.empty() && !WaitRelease(hold)) {
    res.status = 503;
    return;
  }

  // The delay starts after the hold has ended, so the two add up.
  if (reply.delay_ms > 0 && !Sleep(reply.delay_ms)) {
    res.status = 503;
    return;
  }
  Serve(reply, res);
}

void FakePlatform::Serve(const ScriptedReply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  std::string body = reply.body;
  if (!reply.body_file.empty()) {
    std::ifstream in(reply.body_file, std::ios::binary);
    if (!in) {
      res.status = 500;
      return;
    }
    body.assign(std::istreambuf_iterator<char>(in), {});
  }
  const int stall_ms = reply.stall_ms;
  // The half of a one-byte body is 0 bytes, which would leave nothing to send before the stall.
  const bool stall = stall_ms > 0 && body.size() >= 2;
  if (reply.chunked) {
    // Four pieces, each written on its own; a stall comes before the first
    // piece of the second half.
    auto stalled = std::make_shared<bool>(false);
    // The provider runs after Serve has returned, hence the copies of the body and the settings.
    // The shared flag lets the stall happen once, although the provider is called again for the
    // next piece.
    res.set_chunked_content_provider(
        reply.content_type,
        [this, body, stall, stall_ms, stalled](size_t offset, httplib::DataSink& sink) {
          if (offset >= body.size()) {
            sink.done();
            return true;
          }
          if (stall && !*stalled && offset >= body.size() / 2) {
            *stalled = true;
            if (!Sleep(stall_ms)) return false;
          }
          // Rounded up: 10 bytes go out as 3, 3, 3 and 1, with the stall at offset 6, the first at
          // or past 5. Very short bodies give fewer pieces, 5 bytes going as 2, 2 and 1.
          const size_t piece = std::min(body.size() - offset, (body.size() + 3) / 4);
          return sink.write(body.data() + offset, piece);
        });
    return;
  }
  if (!stall) {
    res.set_content(body, reply.content_type.c_str());
    return;
  }
  // The headers and the first half go out; the rest follows after the stall,
  // by which time a client with a shorter time-out has given up.
  res.set_content_provider(
      body.size(), reply.content_type,
      [this, body, stall_ms](size_t offset, size_t /*length*/, httplib::DataSink& sink) {
        // Called again until the announced length is written: 5 bytes go as 2, then 3 after the
        // stall. Returning false breaks the transfer off when the fake stops.
        const size_t half = body.size() / 2;
        if (offset == 0) return sink.write(body.data(), half);
        if (!Sleep(stall_ms)) return false;
        return sink.write(body.data() + offset, body.size() - offset);
      });
}

}  // namespace ts_testing
