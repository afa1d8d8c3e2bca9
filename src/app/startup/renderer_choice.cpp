#include "app/startup/renderer_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kelv::app::startup {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Mesa reads a set LIBGL_ALWAYS_SOFTWARE as true unless it is "0" or
// "false"; GALLIUM_DRIVER names the Gallium driver it loads.
bool gl_forced_to_software(const RendererFacts& f) {
  const bool always_software = !f.gl_software.empty() && f.gl_software != "0" && f.gl_software != "false";
  return always_software || f.gallium_driver == "llvmpipe" || f.gallium_driver == "softpipe" ||
         f.gallium_driver == "swr";
}

// Kernel drivers whose render node has no drawing hardware behind it: a
// buffer sharer and the virtual display, on which Mesa draws in software.
bool draws_in_hardware(const RenderNode& n) {
  return n.usable && n.driver != "vgem" && n.driver != "vkms";
}

}  // namespace

Renderer choose_renderer(const RendererFacts& facts) {
  if (!facts.quick_backend.empty() || !facts.rhi_backend.empty()) return Renderer::Toolkit;
  if (gl_forced_to_software(facts)) return Renderer::Software;
  for (const auto& n : facts.render_nodes)
    if (draws_in_hardware(n)) return Renderer::Toolkit;
  return Renderer::Software;
}

std::vector<RenderNode> render_nodes(const std::string& dev_dri, const std::string& sys_drm) {
  std::vector<RenderNode> out;
  std::error_code ec;
  for (fs::directory_iterator it(dev_dri, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("renderD")) continue;
    RenderNode node;
    std::error_code link_ec;
    const fs::path driver = fs::read_symlink(fs::path(sys_drm) / name / "device" / "driver", link_ec);
    if (!link_ec) node.driver = driver.filename().string();
    node.usable = ::access(it->path().c_str(), R_OK | W_OK) == 0;
    out.push_back(std::move(node));
  }
  return out;
}

RendererFacts this_machine_renderer_facts() {
  RendererFacts f;
  f.quick_backend = env("QT_QUICK_BACKEND");
  if (f.quick_backend.empty()) f.quick_backend = env("QMLSCENE_DEVICE");
  f.rhi_backend = env("QSG_RHI_BACKEND");
  f.gl_software = env("LIBGL_ALWAYS_SOFTWARE");
  f.gallium_driver = env("GALLIUM_DRIVER");
  f.render_nodes = render_nodes("/dev/dri", "/sys/class/drm");
  return f;
}

std::string_view renderer_name(Renderer r) {
  return r == Renderer::Software ? "software" : "toolkit";
}

}  // namespace kelv::app::startup
