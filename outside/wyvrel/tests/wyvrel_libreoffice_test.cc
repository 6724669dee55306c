// LibreOffice, an independent reader, opens every draft of a build and
// converts it to text that holds each source sentence.
#include "test_support.h"

namespace wyvrel {
namespace {

TEST(LibreOfficeTest, ConvertsEveryDraftToText) {
  ts_testing::TempDir dir;
  const std::vector<std::string> files = testing::MakeProject(dir);
  std::unique_ptr<IWyvrelLibrary> lib(WyvrelCreateObject(kWyvrelTypeName, kWyvrelVersion));
  testing::BuildRun run =
      testing::RunWtd(lib.get(), files, R"({"wtd_save_dir": ")" + dir.Sub("wtds") + "\"}");
  ASSERT_TRUE(run.status.ok());
  const auto& drafts = run.analysis["TransSentenceAnalyzeData"]["WaitTransDraftFileNames"];
  ASSERT_EQ(drafts.Size(), 3u);
  // The time limit turns a hanging soffice into a non-zero exit status. A profile of its own
  // inside the temporary directory keeps the run apart from any LibreOffice already open for the
  // same user.
  std::string cmd = "timeout 180 soffice --headless --norestore -env:UserInstallation=file://" +
                    dir.Sub("lo-profile") + " --convert-to txt:Text --outdir " +
                    testing::Quote(dir.Sub("txt"));
  // All drafts go into one soffice run, since each start is slow; names are quoted for the shell.
  for (const auto& d : drafts.GetArray()) cmd += " " + testing::Quote(d.GetString());
  cmd += " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::vector<std::vector<std::string>> want = {
      {"The first sentence.", "The second sentence.", "Shared across files."},
      {"Only in b."},
      {"Only in c."}};
  const char* names[] = {"a.txt", "b.txt", "c.txt"};
  for (size_t i = 0; i < 3; ++i) {
    // The converter keeps the base name and changes the extension, so a.docx becomes a.txt.
    const std::string text = ts_testing::ReadBytes(dir.Sub("txt/") + names[i]);
    // The heading of the source column shows that the table itself was converted, not only some
    // loose text.
    EXPECT_NE(text.find("原文"), std::string::npos) << names[i] << ": " << text;
    for (const std::string& s : want[i]) EXPECT_NE(text.find(s), std::string::npos) << s;
  }
}

}  // namespace
}  // namespace wyvrel
