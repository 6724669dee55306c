#include "client/quillon/bridge/core_manager.h"

#include "client/quillon/biz/lang_utils.h"

namespace quillon {

namespace {

// Runs a client procedure; what it throws becomes the callback's answer.
template <typename F>
WyvrelStatus Guarded(F&& f) {
  try {
    f();
    return {};
  } catch (const std::exception& e) {
    return {wyvrel::kCallbackFailed, e.what()};
  } catch (...) {
    return {wyvrel::kCallbackFailed, "unknown exception"};
  }
}

}  // namespace

TCoreManager::TCoreManager(TGlimmetClr& host) : lib_(nullptr) {
  host.Start();
  library_.reset(host.CreateObject(kWyvrelAssembly, kWyvrelTypeName));
  lib_ = TWyvrelLib(library_.get());
}

TCoreManager::TCoreManager(std::unique_ptr<IWyvrelLibrary> library)
    : library_(std::move(library)), lib_(library_.get()) {}

TCoreManager::~TCoreManager() {
  if (library_) library_->SetCalcTextWordNumber(nullptr);
}

TCoreManager& CoreManager() {
  static TCoreManager manager(GlimmetClr());
  return manager;
}

WyvrelStatus TBuilderProgress::progressFunc(int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  return Guarded([&] {
    if (progress_) progress_(p1, p2, p3, p4);
  });
}

WyvrelStatus TBuilderProgress::complateFunc(const std::string& analysis, const std::string& error) {
  return Guarded([&] {
    if (complate_) complate_(analysis, error);
  });
}

WyvrelStatus TCalcTextWordNumberImpl::calc(const std::string& text, int32_t* count) {
  if (!count) return {wyvrel::kBadArgument, "no place for the count"};
  return Guarded([&] {
    int32_t cn = 0, en = 0;
    TWordCountCls::WordCount(text, &cn, &en);
    *count = cn + en;
  });
}

}  // namespace quillon
