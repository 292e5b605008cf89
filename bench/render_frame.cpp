// One drawn frame at 720 x 1280 (the portrait reference size) under whatever GL ES 3 the X server
// offers (Mesa's llvmpipe under Xvfb): the scene walk that fills the draw list, the renderer's
// batching and upload, and the GPU work up to glFinish. Counters per frame: draw calls, triangles,
// mesh instances, UI quads, the frame time in milliseconds and the part of it the scene walk takes;
// with the window's 4x antialiasing and without. The world advances one frame of 1/60 s between
// measured frames (not timed), so the picture moves as in play.
//
// Scenes: the presentation's fixture scene, and the scene "Game" at level 10 with a run started
// (when the menu offers StartGame) and played for a second first, the ball held on the centre
// line so that the run goes on. Needs an X server: without one
// every benchmark is skipped with a message.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/app/data_paths.h"
#include "host/desktop/desktop_window.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/render/font.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/sprite_atlas.h"
#include "host/host.h"

namespace {

using namespace platform;

constexpr int k_width = 720;
constexpr int k_height = 1280;

// The window (for its GL context), an offscreen framebuffer of the measured size (whatever size
// the X screen allows the window), the font, the sprites and the renderer, made once.
struct Gpu {
  app::desktop::DesktopWindow window;
  render::Font font;
  render::SpriteAtlas sprites;
  render::Renderer renderer;
  unsigned fbo = 0, colour = 0, depth = 0;
  std::string error;
  bool ready = false;

  Gpu() {
    app::desktop::WindowOptions options;
    options.width = 360;
    options.height = 640;
    options.visible = false;
    options.vsync = false;
    options.max_fps = 0;
    if (!window.open(options, &error)) return;
    if (!font.load(render::k_font_regular_path, render::k_font_bold_path, &error)) return;
    if (!sprites.load_directory((app::find_data_directory() / "sprites").string(), &error)) return;
    if (!renderer.init(font, sprites, &error)) return;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, k_width, k_height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, k_width, k_height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the offscreen framebuffer is incomplete";
      return;
    }
    ready = true;
  }
};

Gpu& gpu() {
  static Gpu* g = new Gpu();  // kept to the end of the process, with the GL driver
  return *g;
}

// state.range(0): samples per pixel of the renderer's antialiasing (4 as the window plays, 0 for
// none: what it costs under a software renderer).
void run(benchmark::State& state, host::Host& host, const std::function<void()>& between = {}) {
  Gpu& g = gpu();
  g.renderer.set_multisample(static_cast<int>(state.range(0)));
  render::SceneRenderer scene(g.sprites, g.font);
  render::DrawList list;
  double draw_calls = 0, triangles = 0, meshes = 0, quads = 0, seconds = 0, walk_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host.frame();
    if (between) between();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    scene.build(host.world(), k_width, k_height, list);
    walk_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    g.renderer.render(list, k_width, k_height);
    glFinish();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const render::FrameStats& s = g.renderer.stats();
    draw_calls += s.draw_calls;
    triangles += static_cast<double>(s.triangles);
    meshes += s.mesh_instances;
    quads += s.ui_quads;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["draw_calls"] = draw_calls / n;
  state.counters["triangles"] = triangles / n;
  state.counters["mesh_instances"] = meshes / n;
  state.counters["ui_quads"] = quads / n;
  state.counters["frame_ms"] = seconds / n * 1000.0;
  state.counters["walk_ms"] = walk_seconds / n * 1000.0;
}

bool gpu_ready(benchmark::State& state) {
  if (!gpu().ready) {
    state.SkipWithError(("no GL ES 3 window (run under xvfb-run): " + gpu().error).c_str());
    return false;
  }
  return true;
}

void BM_RenderFixture(benchmark::State& state) {
  if (!gpu_ready(state)) return;
  std::ostringstream log;
  host::HostOptions options;
  options.scene_file = TAPDRIFT_SOURCE_DIR "/tests/present/fixtures/showcase.json";
  host::Host host(options, log);
  if (auto e = host.open(); !e.empty()) return state.SkipWithError(e.c_str());
  if (auto e = host.launch(); !e.empty()) return state.SkipWithError(e.c_str());
  run(state, host);
}
BENCHMARK(BM_RenderFixture)->ArgName("samples")->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RenderGameLevel10(benchmark::State& state) {
  if (!gpu_ready(state)) return;
  const std::filesystem::path scene = app::find_data_directory() / "scenes" / "Game.json";
  if (!std::filesystem::exists(scene)) return state.SkipWithError("no data/scenes/Game.json yet");
  std::ostringstream log;
  host::HostOptions options;
  options.scene_file = scene;
  host::Host host(options, log);
  if (auto e = host.open(); !e.empty()) return state.SkipWithError(e.c_str());
  // Level 10: the saved level the run controller reads at the scene's start.
  host.store().set_int("cur_lvl_txt", 10);
  host.store().set_int("nxt_lvl_txt", 11);
  if (auto e = host.launch(); !e.empty()) return state.SkipWithError(e.c_str());
  for (int i = 0; i < 30; ++i) host.frame();
  // A run in progress, when the menu can start one.
  const core::ClassInfo* menu = core::ClassRegistry::instance().find("Menu_Ui");
  const core::MethodInfo* start = menu ? menu->find_method("StartGame") : nullptr;
  core::Component* menu_ui = menu ? host.world().find_component(*menu) : nullptr;
  if (start && menu_ui) host.world().queue_operation(menu_ui->handle(), *start);
  // Nobody steers: the ball is held on the centre line, which runs between the obstacles' lanes,
  // so the run goes on from segment to segment for as long as the benchmark lasts.
  core::World& world = host.world();
  auto hold = [&world] {
    std::vector<core::Object*> players;
    world.find_with_tag("Player", players);
    for (core::Object* p : players) {
      glm::vec3 at = p->transform().position();
      at.x = 0.0f;
      p->transform().set_position(at);
    }
  };
  for (int i = 0; i < 60; ++i) {
    host.frame();
    hold();
  }
  state.SetLabel(start && menu_ui ? "level 10, run in progress" : "level 10, menu (no StartGame yet)");
  run(state, host, hold);
}
BENCHMARK(BM_RenderGameLevel10)->ArgName("samples")->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
