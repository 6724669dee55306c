// BaiduTrans: machine translation through a web translator at
// MACHINE_TR_URL. The form carries "from", "to" (the translator's language
// codes), "query", "transtype" = "realtime" and "simple_means_flag" = "3";
// the reply is a JSON object whose "trans_result"."data" array holds
// objects with "src" and "dst".
#include <rapidjson/document.h>

#include <cstdlib>

#include "platform/json_parse.h"
#include "tessarin/common/common_utils.h"
#include "tessarin/common/http_handler.h"
#include "tessarin/common/log_guard.h"
#include "tessarin/common/model_sys_setting.h"
#include "tessarin/common/platform_call.h"
#include "tessarin/svc_inf_impl/cost_log.h"
#include "tessarin/svc_inf_impl/qv_tessarin_i.h"

namespace QVCLI_AGENT {

namespace {

// Texts of this many bytes or more are cut to their first kCutChars
// characters before anything else happens.
constexpr size_t kLongText = 3001;
constexpr int kCutChars = 1000;
// Counts bytes and limits only the log line; the caller gets the whole result.
constexpr size_t kLoggedResultBytes = 60;

// The translator's code of language id 1 to 13; null outside that range.
const char* TranslatorLanguage(int id) {
  // The position is the language id less one: 1 gives "zh", 8 "cht", 13 "ara", and 14 gives null.
  // Reordering the table changes the meaning of the ids, and a new entry needs the bound below
  // raised.
  static const char* const kCodes[] = {"zh", "en",  "jp",  "fra", "de", "ru", "kor",
                                       "cht", "nl", "it", "spa", "pt", "ara"};
  return id >= 1 && id <= 13 ? kCodes[id - 1] : nullptr;
}

// The translations of a reply's "data" items, or -681 / -667.
int ReadTranslation(const std::string& text, const std::string& body, std::string& result) {
  rapidjson::Document reply;
  // Stays null for a parse failure, a wrong type or a missing member alike, so one check covers
  // them all. It points into `reply` and is valid only as long as that lives.
  const rapidjson::Value* data = nullptr;
  if (ts_platform::ParseJson(body.data(), body.size(), &reply) == ts_platform::JsonParse::kOk &&
      reply.IsObject()) {
    auto trans = reply.FindMember("trans_result");
    if (trans != reply.MemberEnd() && trans->value.IsObject()) {
      auto it = trans->value.FindMember("data");
      if (it != trans->value.MemberEnd()) data = &it->value;
    }
  }
  if (!data || !data->IsArray()) {
    QV_LOG_ERROR << "BaiduTrans src:" << text << " JSON_PARSE_ERROR" << " res:" << body;
    return JSON_PARSE_ERROR;
  }
  if (data->Empty()) {
    QV_LOG_ERROR << "BaiduTrans src:" << text << " NO_RESULT_INBAIDUTRANS_ERROR";
    return NO_RESULT_INBAIDUTRANS_ERROR;
  }
  for (rapidjson::SizeType i = 0; i < data->Size(); ++i) {
    const rapidjson::Value& item = (*data)[i];
    // An item that does not fit is skipped without failing the reply. "src" need only be present;
    // its value is not read.
    if (!item.IsObject() || !item.HasMember("src")) continue;
    auto dst = item.FindMember("dst");
    if (dst == item.MemberEnd() || !dst->value.IsString()) continue;
    result.append(dst->value.GetString(), dst->value.GetStringLength());
    // The line break follows the item's position, not the number of texts appended: "a" followed
    // by a skipped last item gives "a" with a line break at its end.
    if (i + 1 < data->Size()) result += '\n';
  }
  return 0;
}

}  // namespace

int QVTessarinI::BaiduTrans(std::string userId, std::string text, int fromLang, int toLang,
                            std::string& result, const Ice::Current&) {
  // The user is not checked here but further down, where the failure is logged with the text.
  if (const int rc = EntryChecks("BaiduTrans", kStamp | kUsable); rc != 0) return rc;
  result.clear();
  // The limit is in bytes, the cut in characters. 3000 ASCII letters pass whole and 3001 are cut
  // to 1000, while 1000 characters of three bytes each make 3000 bytes and stay whole.
  if (text.size() >= kLongText) {
    char* cut = Utf8Substr(text.c_str(), 0, kCutChars);
    // `text` takes its own copy before the buffer is freed. A null result becomes an empty text,
    // and free accepts null.
    text = cut ? cut : "";
    std::free(cut);
    QV_LOG_INFO << "the subtext:" << text << " src is too long, cut it to match!";
  }
  QV_LOG_INFO << "BaiduTrans src:" << text << " from:" << fromLang << " to:" << toLang;
  tessarin::CostLog cost("BaiduTrans " + text);
  if (!IsSignedInUser(userId)) {
    QV_LOG_ERROR << "BaiduTrans src:" << text << " NONE_LOGIN_ERROR";
    return NONE_LOGIN_ERROR;
  }
  const char* from = TranslatorLanguage(fromLang);
  const char* to = TranslatorLanguage(toLang);
  // Both codes must be known before the form is built, or a null pointer would go into its fields.
  if (!from || !to) {
    QV_LOG_ERROR << "BaiduTrans src:" << text << ", INVALID_LANGID_ERROR, from:" << fromLang
                 << " to:" << toLang;
    return INVALID_LANGID_ERROR;
  }
  HttpRequest request;
  request.url = settings_.machine_tr_url;
  request.timeout = CModelSysSetting::Instance()->GetCommonReqTimeout();
  request.fields = {{"from", from},
                    {"to", to},
                    {"query", text},
                    {"transtype", "realtime"},
                    {"simple_means_flag", "3"}};
  HttpResponse response;
  const int posted = HttpPost(request, &response);
  // A timeout keeps its own code; the other negative results all become HTTP_POST_ERROR.
  if (posted == HTTP_TIMED_OUT_ERROR) {
    QV_LOG_ERROR << "HTTP_TIMED_OUT_ERROR";
    return HTTP_TIMED_OUT_ERROR;
  }
  if (posted < 0) {
    QV_LOG_ERROR << "BaiduTrans src:" << text << " HttpPost failed!";
    return HTTP_POST_ERROR;
  }
  const std::string body = response.Body();
  if (body.empty()) {
    QV_LOG_ERROR << "BaiduTrans src:" << text << " NULL_RESPONSE_ERROR";
    return NULL_RESPONSE_ERROR;
  }
  // Collected apart, so that `result` stays empty, as cleared above, when the reply cannot be
  // used.
  std::string translated;
  if (const int rc = ReadTranslation(text, body, translated); rc != 0) return rc;
  // Happens when no item had a usable "dst", or only empty ones. It is logged but still returns 0.
  if (translated.empty()) QV_LOG_ERROR << "BaiduTrans empty! ret=" << body;
  result = translated;
  QV_LOG_INFO << "BaiduTrans result:" << result.substr(0, kLoggedResultBytes);
  return 0;
}

}  // namespace QVCLI_AGENT
