// A projects.yaml of 1000 projects (20 with --tiny) loaded into CVariant
// values and dumped back to YAML text, against LibYAML alone on the same
// text:
//   BM_LoadAndDump  ParseYaml + DumpYaml  vs. every parser event handed
//                   straight to an emitter (a YAML copy without values)
//   BM_Load         ParseYaml             vs. the parser's events alone
// Both sides run in alternating batches; ours_ms and anchor_ms are per
// call, ratio = ours / anchor.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_main.h"
#include "bench_stats.h"
#include "client/framework/cvariant_yaml.h"

namespace {

using Clock = std::chrono::steady_clock;

CVariant Files(const char* kind, int project, int count) {
  CVariant list = CVariant::NewList();
  for (int i = 0; i < count; ++i)
    list.list()->push_back(std::string(kind) + "_" + std::to_string(project) + "_第" +
                           std::to_string(i) + "章.docx");
  return list;
}

// One project record with the keys and kinds the client keeps.
CVariant Project(int i) {
  CVariant p = CVariant::NewMap();
  auto set = [&](const char* key, CVariant value) { p.map()->Set(key, std::move(value)); };
  char id[40];
  std::snprintf(id, sizeof(id), "{%08X-1A2B-4C3D-8E9F-%012d}", 0x5EED0000 + i, i);
  set("id", id);
  set("name", "项目 Project " + std::to_string(i));
  set("state", i % 3 == 0 ? "noStart" : i % 3 == 1 ? "inTrans" : "complate");
  set("baseDir", i % 4 ? "" : "/home/translator/Documents/Projects");
  set("orginLang", 2052);
  set("transLang", i % 2 ? 1033 : 1041);
  set("termLibs", std::to_string(1000 + i) + "," + std::to_string(2000 + i));
  set("corpusLibs", std::to_string(3000 + i));
  set("termLibsTitle", "术语库 A, Term base B");
  set("corpusLibsTitle", "语料库 " + std::to_string(i));
  set("termLibsSelected", true);
  set("corpusLibsSelected", i % 2 == 0);
  set("clientName", "Client " + std::to_string(i % 17) + ", 客户");
  set("wtd_merge", false);
  set("fd_mode", 1);
  set("fdTransFontName", "宋体");
  set("tdSpaceTransMode", 0);
  set("ods", Files("src", i, 4));
  set("wtds", Files("wtd", i, 4));
  set("tds", Files("td", i, 2));
  set("fds", Files("fd", i, 2));
  set("zjtds", CVariant::NewList());
  CVariant oda = CVariant::NewList();
  for (int f = 0; f < 4; ++f) {
    CVariant row = CVariant::NewMap();
    row.map()->Set("filename", "src_" + std::to_string(i) + "_第" + std::to_string(f) + "章.docx");
    row.map()->Set("allSentenceWordNumber", 1200 + 37 * f + i);
    row.map()->Set("repeatSentenceWordNumber", 80 + f);
    row.map()->Set("termNumber", f == 3 ? -1 : 12 * f);
    row.map()->Set("corpusNumber", 5 * f);
    oda.list()->push_back(row);
  }
  set("oda", oda);
  return p;
}

const std::string& ProjectsYaml() {
  static const std::string text = [] {
    CVariant root = CVariant::NewMap();
    CVariant list = CVariant::NewList();
    for (long i = 0, n = bench::Size(20, 1000); i < n; ++i)
      list.list()->push_back(Project(static_cast<int>(i)));
    root.map()->Set("list", list);
    std::string yaml, error;
    if (!ts_client::DumpYaml(root, &yaml, &error)) std::fprintf(stderr, "dump: %s\n", error.c_str());
    return yaml;
  }();
  return text;
}

int Append(void* out, unsigned char* bytes, size_t size) {
  static_cast<std::string*>(out)->append(reinterpret_cast<char*>(bytes), size);
  return 1;
}

// LibYAML's parser alone, or its events handed straight to an emitter.
size_t Anchor(const std::string& text, bool emit) {
  yaml_parser_t parser;
  yaml_emitter_t emitter;
  std::string out;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  yaml_emitter_initialize(&emitter);
  yaml_emitter_set_output(&emitter, Append, &out);
  yaml_emitter_set_unicode(&emitter, 1);
  yaml_emitter_set_width(&emitter, -1);
  size_t events = 0;
  for (bool more = true; more;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) break;
    more = event.type != YAML_STREAM_END_EVENT;
    ++events;
    if (emit) {
      if (!yaml_emitter_emit(&emitter, &event)) break;
    } else {
      yaml_event_delete(&event);
    }
  }
  yaml_emitter_delete(&emitter);
  yaml_parser_delete(&parser);
  return events + out.size();
}

template <typename Ours, typename Theirs>
void Compare(benchmark::State& state, Ours ours, Theirs anchor) {
  double ours_ms = 0, anchor_ms = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ours());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(anchor());
    const auto t2 = Clock::now();
    ours_ms += bench::Ms(t0, t1);
    anchor_ms += bench::Ms(t1, t2);
    ++calls;
  }
  state.counters["ours_ms"] = ours_ms / static_cast<double>(calls);
  state.counters["anchor_ms"] = anchor_ms / static_cast<double>(calls);
  state.counters["ratio"] = anchor_ms > 0 ? ours_ms / anchor_ms : 0;
  state.counters["file_kb"] = static_cast<double>(ProjectsYaml().size()) / 1024.0;
}

void BM_LoadAndDump(benchmark::State& state) {
  const std::string& text = ProjectsYaml();
  Compare(
      state,
      [&] {
        CVariant value;
        std::string out, error;
        ts_client::ParseYaml(text, &value, &error);
        ts_client::DumpYaml(value, &out, &error);
        return out.size();
      },
      [&] { return Anchor(text, true); });
}

void BM_Load(benchmark::State& state) {
  const std::string& text = ProjectsYaml();
  Compare(
      state,
      [&] {
        CVariant value;
        std::string error;
        return ts_client::ParseYaml(text, &value, &error);
      },
      [&] { return Anchor(text, false); });
}

BENCHMARK(BM_LoadAndDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace
