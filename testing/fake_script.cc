// Script files and folders for the fake platform.
#include <dirent.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <sstream>

#include "testing/fake_entry_store.h"
#include "testing/fake_platform.h"

namespace ts_testing {

namespace {

// An empty file counts as read and gives an empty text. `out` is left alone when the file cannot
// be opened.
bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Writes the value back as JSON text without the script's white space, with members in their order
// in the script.
std::string Compact(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

// A missing member is no error and leaves `out` untouched, so the caller's default stands, such as
// status 200 or a hold count of 1. Numbers like 1.0 and values beyond the range of int are
// refused.
bool IntMember(const rapidjson::Value& v, const char* name, int* out, std::string* error) {
  auto it = v.FindMember(name);
  if (it == v.MemberEnd()) return true;
  if (!it->value.IsInt()) {
    *error = std::string("\"") + name + "\" must be an integer";
    return false;
  }
  *out = it->value.GetInt();
  return true;
}

bool Headers(const rapidjson::Value& v, ScriptedReply* reply, std::string* error) {
  auto it = v.FindMember("headers");
  if (it == v.MemberEnd()) return true;
  if (!it->value.IsObject()) {
    *error = "\"headers\" must be an object";
    return false;
  }
  for (const auto& header : it->value.GetObject()) {
    if (!header.value.IsString()) {
      *error = "a header's value must be a string";
      return false;
    }
    reply->headers.emplace_back(header.name.GetString(), header.value.GetString());
  }
  return true;
}

// `folder` is the script's, for relative file names.
bool ParseReply(const rapidjson::Value& v, const std::string& folder, ScriptedReply* reply,
                std::string* error) {
  if (!v.IsObject()) {
    *error = "a reply must be an object";
    return false;
  }
  // The first of "json", "bson", "body" and "file" that is present makes the reply and the others
  // are ignored. With none of them the reply is an empty 200, which suits a script that just sets
  // a status or headers.
  if (v.HasMember("json")) {
    *reply = ScriptedReply::Json(Compact(v["json"]));
  } else if (v.HasMember("bson")) {
    if (!v["bson"].IsObject()) {
      *error = "\"bson\" must be an object";
      return false;
    }
    *reply = ScriptedReply::ZippedBsonFromJson(Compact(v["bson"]));
  } else if (v.HasMember("body")) {
    if (!v["body"].IsString()) {
      *error = "\"body\" must be a string";
      return false;
    }
    *reply = ScriptedReply::Text(v["body"].GetString());
  } else if (v.HasMember("file")) {
    if (!v["file"].IsString()) {
      *error = "\"file\" must be a string";
      return false;
    }
    // In the folder "scripts", "a.zip" becomes "scripts/a.zip", while "/tmp/a.zip" stays as it is.
    // The file is not opened here, so a missing one shows up when the reply is served.
    const std::string name = v["file"].GetString();
    *reply = ScriptedReply::File(name.empty() || name[0] == '/' ? name : folder + "/" + name);
  } else {
    *reply = ScriptedReply::Empty();
  }
  // The members from here on adjust the reply made above. They have to come later, since those
  // branches assign the whole reply and with it a content type of their own.
  if (v.HasMember("content_type")) {
    if (!v["content_type"].IsString()) {
      *error = "\"content_type\" must be a string";
      return false;
    }
    reply->content_type = v["content_type"].GetString();
  }
  if (v.HasMember("chunked")) {
    if (!v["chunked"].IsBool()) {
      *error = "\"chunked\" must be true or false";
      return false;
    }
    reply->chunked = v["chunked"].GetBool();
  }
  // Stops at the first failure, so `error` describes that one.
  return Headers(v, reply, error) && IntMember(v, "status", &reply->status, error) &&
         IntMember(v, "delay_ms", &reply->delay_ms, error) &&
         IntMember(v, "stall_ms", &reply->stall_ms, error);
}

// A missing member and one of another type both come back empty, so {"mod": 5} is reported in the
// same way as a hold or route without "mod". `v` must be an object.
std::string StringMember(const rapidjson::Value& v, const char* name) {
  auto it = v.FindMember(name);
  return it != v.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

// "holds": [{"mod", "act", "name", "count"}] into HoldReplies.
bool LoadHolds(const rapidjson::Value& holds, FakePlatform* fake, std::string* error) {
  if (!holds.IsArray()) {
    *error = "\"holds\" must be an array";
    return false;
  }
  // Holds take effect one by one, so those before a malformed entry stay set in the fake when this
  // returns false.
  for (const auto& hold : holds.GetArray()) {
    if (!hold.IsObject()) {
      *error = "a hold must be an object";
      return false;
    }
    const std::string mod = StringMember(hold, "mod");
    const std::string act = StringMember(hold, "act");
    const std::string name = StringMember(hold, "name");
    int count = 1;
    if (!IntMember(hold, "count", &count, error)) return false;
    if (mod.empty() || act.empty() || name.empty()) {
      *error = "a hold needs \"mod\", \"act\" and \"name\"";
      return false;
    }
    fake->HoldReplies(mod, act, name, count);
  }
  return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The name must be longer than the tail, so a file called just ".json" does not match and a stem
  // is not empty.
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Settings go into the fake as they are read. After a failure the fake keeps what came before the
// bad part, so a caller should not go on using it as if the script were loaded.
bool LoadScriptFile(const std::string& path, FakePlatform* fake, std::string* error) {
  std::string text;
  if (!ReadWhole(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    *error = path + " is not a JSON object";
    return false;
  }
  const size_t slash = path.rfind('/');
  // "scripts/a.json" gives "scripts" and a bare "a.json" gives ".". For "/a.json" the folder is
  // empty, and joining it with "/" and a name still gives a path from the root.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (doc.HasMember("fallback")) {
    ScriptedReply reply;
    if (!ParseReply(doc["fallback"], folder, &reply, error)) return false;
    fake->SetFallback(reply);
  }
  if (doc.HasMember("entries")) {
    if (!doc["entries"].IsBool()) {
      *error = "\"entries\" must be true or false";
      return false;
    }
    if (doc["entries"].GetBool()) fake->ServeEntries();
  }
  // Loading holds before routes does no harm: HoldReplies creates the route if needed, and setting
  // or queueing a reply later leaves its hold alone.
  if (doc.HasMember("holds") && !LoadHolds(doc["holds"], fake, error)) return false;
  if (!doc.HasMember("routes")) return true;
  if (!doc["routes"].IsArray()) {
    *error = "\"routes\" must be an array";
    return false;
  }
  for (const auto& route : doc["routes"].GetArray()) {
    ScriptedReply reply;
    // Also makes sure that the route is an object, which the member lookups below rely on.
    if (!ParseReply(route, folder, &reply, error)) return false;
    const std::string mod = StringMember(route, "mod");
    const std::string act = StringMember(route, "act");
    const std::string where = StringMember(route, "path");
    const bool once = route.HasMember("once") && route["once"].IsBool() && route["once"].GetBool();
    if (!mod.empty() && !act.empty()) {
      // "once" routes pile up in script order, whereas a repeated standing route replaces the one
      // before it. If a route names a path as well as mod and act, the path is ignored.
      once ? fake->QueueReply(mod, act, reply) : fake->SetReply(mod, act, reply);
    } else if (!where.empty()) {
      once ? fake->QueuePathReply(where, reply) : fake->SetPathReply(where, reply);
    } else {
      *error = "a route needs \"mod\" and \"act\", or \"path\"";
      return false;
    }
  }
  return true;
}

namespace {

// "<mod>.<act>[.<field>=<value>]..." into its parts; false when the name
// has no module and action.
bool SplitRouteName(const std::string& stem, std::string* mod, std::string* act,
                    std::map<std::string, std::string>* fields) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Cuts at every dot, so "Entry.sync_entry_update.entry_lib_id=L1" gives three pieces. The last
  // one has no dot after it and is added below the loop.
  for (size_t dot; (dot = stem.find('.', start)) != std::string::npos; start = dot + 1)
    pieces.push_back(stem.substr(start, dot - start));
  pieces.push_back(stem.substr(start));
  if (pieces.size() < 2 || pieces[0].empty() || pieces[1].empty()) return false;
  *mod = pieces[0];
  *act = pieces[1];
  for (size_t i = 2; i < pieces.size(); ++i) {
    // The first '=' separates name and value, so a value may contain more of them. "a=" asks for a
    // field sent empty, while a piece without '=' or without a name rejects the whole file name.
    const size_t eq = pieces[i].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    (*fields)[pieces[i].substr(0, eq)] = pieces[i].substr(eq + 1);
  }
  return true;
}

}  // namespace

bool LoadScriptFolder(const std::string& folder, FakePlatform* fake, std::string* error) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    *error = "cannot read folder " + folder;
    return false;
  }
  bool ok = true;
  // readdir promises no order. Where two files could answer the same request, such as "M.A.json"
  // and "M.A.txt", the result depends on which is read last.
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    std::string stem;
    int kind = 0;
    // Tested before ".json", which these names end with too. Otherwise "M.A.bson.json" would leave
    // the stem "M.A.bson", whose piece "bson" has no '=', and the file would be skipped.
    if (EndsWith(name, ".bson.json")) {
      stem = name.substr(0, name.size() - 10);
      kind = 2;
    } else if (EndsWith(name, ".json")) {
      stem = name.substr(0, name.size() - 5);
      kind = 1;
    } else if (EndsWith(name, ".txt")) {
      stem = name.substr(0, name.size() - 4);
      kind = 3;
    }
    std::string mod, act;
    std::map<std::string, std::string> fields;
    // Other files, "." and ".." among them, are passed over without an error.
    if (kind == 0 || !SplitRouteName(stem, &mod, &act, &fields)) continue;
    std::string text;
    if (!ReadWhole(folder + "/" + name, &text)) {
      *error = "cannot read " + name;
      // Leaves the loop instead of returning, so that the folder is still closed below. Routes
      // from files read earlier stay in the fake.
      ok = false;
      break;
    }
    ScriptedReply reply = kind == 1   ? ScriptedReply::Json(text)
                          : kind == 2 ? ScriptedReply::ZippedBsonFromJson(text)
                                      : ScriptedReply::Text(text);
    // The reply itself does not show a failed parse, as it would carry compressed empty bytes.
    // Even the document {} takes five bytes in BSON, so an empty result here means that the text
    // did not parse.
    if (kind == 2 && BsonFromJson(text).empty()) {
      *error = name + " is not a JSON document";
      ok = false;
      break;
    }
    if (fields.empty())
      fake->SetReply(mod, act, reply);
    else
      fake->SetReplyWhen(mod, act, fields, reply);
  }
  ::closedir(dir);
  return ok;
}

}  // namespace ts_testing
