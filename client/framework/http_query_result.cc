/*
 * Keeps a reply's body until AsStream moves it out; handed_over_ then tells a body given away from
 * one that was empty all along.
 */
#include "client/framework/http_query_result.h"

#include <QString>
#include <QStringDecoder>
#include <sstream>
#include <stdexcept>

THttpQueryResult::THttpQueryResult(int32_t response_code, std::string body, std::string file_name)
    : response_code_(response_code), body_(std::move(body)), file_name_(std::move(file_name)) {}

std::optional<std::string> THttpQueryResult::AsString(QStringConverter::Encoding encoding) const {
  if (handed_over_) return std::nullopt;
  // Stateless makes a character cut off at the end an error, instead of keeping it for a next
  // piece.
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  const QString text =
      decoder.decode(QByteArrayView(body_.data(), static_cast<qsizetype>(body_.size())));
  if (decoder.hasError()) return std::nullopt;
  if (encoding == QStringConverter::Utf8) return body_;  // already the bytes wanted
  return text.toStdString();
}

IArcWarpper<std::istream> THttpQueryResult::AsStream() {
  if (handed_over_) throw std::logic_error("已经 AsStream 过了");
  handed_over_ = true;
  auto stream = std::make_shared<std::istringstream>(std::move(body_));
  // A moved-from string has unspecified contents; clearing it makes Body() reliably empty.
  body_.clear();
  return stream;
}
