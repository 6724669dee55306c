// The bridge to the document library.
//
// TCoreManager owns the process's one library object: made through the
// host when the manager is made, its word counter cleared and the object
// released when the manager goes. TBuilderProgress turns two procedures
// into an IBuilderProgress; TCalcTextWordNumberImpl answers the library's
// word counting with TWordCountCls. A procedure that throws makes its
// callback answer kCallbackFailed with the exception's text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/quillon/bridge/glimmet_clr.h"
#include "client/quillon/bridge/wyvrel_lib.h"
#include "wyvrel_library.h"

namespace quillon {

inline constexpr char kWyvrelAssembly[] = "WyvrelLibraryGlimmet";

class TCoreManager {
 public:
  // Starts the host and makes the library object; throws when either fails.
  explicit TCoreManager(TGlimmetClr& host);
  // Takes an object made elsewhere (tests).
  explicit TCoreManager(std::unique_ptr<IWyvrelLibrary> library);
  ~TCoreManager();
  TCoreManager(const TCoreManager&) = delete;
  TCoreManager& operator=(const TCoreManager&) = delete;

  TWyvrelLib& Lib() { return lib_; }

 private:
  std::unique_ptr<IWyvrelLibrary> library_;
  TWyvrelLib lib_;
};

// The process's bridge, made on first use (which starts GlimmetClr()).
TCoreManager& CoreManager();

using TProgressFunc = std::function<void(int32_t, int32_t, int32_t, int32_t)>;
using TComplateFunc = std::function<void(const std::string& analysis, const std::string& error)>;

class TBuilderProgress : public IBuilderProgress {
 public:
  TBuilderProgress(TProgressFunc progress, TComplateFunc complate)
      : progress_(std::move(progress)), complate_(std::move(complate)) {}
  virtual ~TBuilderProgress() = default;

  static std::shared_ptr<TBuilderProgress> Create(TProgressFunc progress, TComplateFunc complate) {
    return std::make_shared<TBuilderProgress>(std::move(progress), std::move(complate));
  }

  WyvrelStatus progressFunc(int32_t p1, int32_t p2, int32_t p3, int32_t p4) override;
  WyvrelStatus complateFunc(const std::string& analysis, const std::string& error) override;

 private:
  TProgressFunc progress_;
  TComplateFunc complate_;
};

class TCalcTextWordNumberImpl : public ICalcTextWordNumber {
 public:
  WyvrelStatus calc(const std::string& text, int32_t* count) override;
};

}  // namespace quillon
