// Which of Qt Quick's renderers draws the windows. With a graphics card
// Qt's own choice (OpenGL through the card's driver) stands. Without one,
// OpenGL would be Mesa's llvmpipe, a software rasteriser that maps about
// 70 MB of compiler and driver code and keeps rendering threads for the
// whole run, to draw what Qt Quick's software renderer draws with the
// toolkit's painter on the window's own thread. There the program asks for
// the software renderer. A renderer the user names (QT_QUICK_BACKEND, or
// an OpenGL/Vulkan device through QSG_RHI_BACKEND) always wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::startup {

// A DRM render node of this machine: its driver's name (the basename of
// /sys/class/drm/<node>/device/driver) and whether this user may open it.
struct RenderNode {
  std::string driver;
  bool usable = false;
};

// What decides the renderer, read without loading any graphics library.
struct RendererFacts {
  std::string quick_backend;    // QT_QUICK_BACKEND (or the older QMLSCENE_DEVICE)
  std::string rhi_backend;      // QSG_RHI_BACKEND
  std::string gl_software;      // LIBGL_ALWAYS_SOFTWARE
  std::string gallium_driver;   // GALLIUM_DRIVER
  std::vector<RenderNode> render_nodes;
};

enum class Renderer {
  Toolkit,   // Qt's own choice: the user's named backend, or OpenGL on the card
  Software,  // Qt Quick's software renderer
};

// The renderer for a machine with these facts.
Renderer choose_renderer(const RendererFacts& facts);

// The render nodes under `dev_dri` (normally /dev/dri), each with its
// driver read under `sys_drm` (normally /sys/class/drm).
std::vector<RenderNode> render_nodes(const std::string& dev_dri, const std::string& sys_drm);

// This process's environment and this machine's render nodes.
RendererFacts this_machine_renderer_facts();

// The name the log gives the choice.
std::string_view renderer_name(Renderer r);

}  // namespace kelv::app::startup
