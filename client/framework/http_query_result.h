// The reply of one request made by TServerAccess: its status, the file name
// a download announced, and the body, which can be handed over once as a
// stream of its own.
#pragma once

#include <QStringConverter>

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "client/framework/arc.h"

class THttpQueryResult : public TArcObject {
 public:
  THttpQueryResult(int32_t response_code, std::string body, std::string file_name = std::string());

  int32_t ResponseCode() const { return response_code_; }
  // The text after "filename=" in a download's Content-Disposition;
  // empty when there was none.
  const std::string& FileName() const { return file_name_; }
  // The body's bytes; empty once handed over.
  const std::string& Body() const { return body_; }

  // The whole body decoded from `encoding`, as UTF-8; nothing when it does
  // not decode or was handed over.
  std::optional<std::string> AsString(
      QStringConverter::Encoding encoding = QStringConverter::Utf8) const;
  // Hands the body over as a stream positioned at its start, and forgets
  // it. Throws std::logic_error("已经 AsStream 过了") when called again.
  IArcWarpper<std::istream> AsStream();

 private:
  int32_t response_code_;
  std::string body_;
  std::string file_name_;
  bool handed_over_ = false;
};

using IHttpQueryResult = std::shared_ptr<THttpQueryResult>;
