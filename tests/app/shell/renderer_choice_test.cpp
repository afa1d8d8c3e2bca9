// The renderer the program asks Qt Quick for: its software renderer on a
// machine whose OpenGL could only be a software rasteriser, the toolkit's
// own choice where a graphics card draws, and always the renderer the user
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/startup/renderer_choice.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kelv::app::startup::choose_renderer;
using kelv::app::startup::render_nodes;
using kelv::app::startup::Renderer;
using kelv::app::startup::RendererFacts;
using kelv::app::startup::RenderNode;

TEST(RendererChoice, SoftwareRendererOnlyWhereNoCardDrawsAndTheUsersChoiceWins) {
  // Each node is a driver name and whether this user may open it. The locked node differs from the
  // Intel one only in access, so a different answer can come from nothing else.
  const RenderNode amd{"amdgpu", true}, intel{"i915", true}, locked{"i915", false}, vgem{"vgem", true},
      unknown{"", true};
  // The four strings go, in this order, to the Qt Quick backend, the graphics API, the OpenGL
  // software switch and the Gallium driver name.
  struct Case {
    const char* name;
    const char *quick, *rhi, *gl, *gallium;
    std::vector<RenderNode> nodes;
    Renderer want;
  };
  // Toolkit means the program adds no choice of its own, which is why even the user's "software"
  // backend expects it. The last row fixes the precedence: a named backend wins over forced
  // software OpenGL. For the switch, "0" and "false" both count as off.
  const Case cases[] = {
      {"no render node", "", "", "", "", {}, Renderer::Software},
      {"a card's render node", "", "", "", "", {amd}, Renderer::Toolkit},
      {"a render node whose driver is not known", "", "", "", "", {unknown}, Renderer::Toolkit},
      {"the only card's node closed to this user", "", "", "", "", {locked}, Renderer::Software},
      {"a closed node and an open card", "", "", "", "", {locked, amd}, Renderer::Toolkit},
      {"only the buffer-sharing driver's node", "", "", "", "", {vgem}, Renderer::Software},
      {"buffer sharing beside a card", "", "", "", "", {vgem, intel}, Renderer::Toolkit},
      {"OpenGL forced to software on a card", "", "", "1", "", {amd}, Renderer::Software},
      {"OpenGL software forcing turned off", "", "", "0", "", {amd}, Renderer::Toolkit},
      {"OpenGL software forcing set false", "", "", "false", "", {amd}, Renderer::Toolkit},
      {"llvmpipe named on a card", "", "", "", "llvmpipe", {amd}, Renderer::Software},
      {"softpipe named on a card", "", "", "", "softpipe", {amd}, Renderer::Software},
      {"a hardware Gallium driver named", "", "", "", "radeonsi", {amd}, Renderer::Toolkit},
      {"the user's Qt Quick backend without a card", "rhi", "", "", "", {}, Renderer::Toolkit},
      {"the user's software backend", "software", "", "", "", {}, Renderer::Toolkit},
      {"the user's graphics API without a card", "", "opengl", "", "", {}, Renderer::Toolkit},
      {"the user's backend over forced software OpenGL", "rhi", "", "1", "", {}, Renderer::Toolkit},
  };
  for (const auto& c : cases) {
    // Fresh facts for each case, so no value carries over from the row before.
    RendererFacts facts;
    facts.quick_backend = c.quick;
    facts.rhi_backend = c.rhi;
    facts.gl_software = c.gl;
    facts.gallium_driver = c.gallium;
    facts.render_nodes = c.nodes;
    EXPECT_EQ(choose_renderer(facts), c.want) << c.name;
  }
}

// Builds a small copy of the device folder and the sysfs tree, so the result does not depend on
// the graphics hardware of the test machine.
TEST(RendererChoice, RenderNodesAreReadWithTheirDriversAndDisplayNodesLeftOut) {
  kelv::test::TempDir dir;
  const fs::path dev = dir / "dri", sys = dir / "drm";
  fs::create_directories(dev);
  // card0 is a display node and must not be returned; the size of 2 checked below proves it was
  // skipped.
  for (const char* node : {"card0", "renderD128", "renderD129"}) std::ofstream(dev / node) << "";
  fs::create_directories(sys / "renderD128" / "device");
  fs::create_directories(dir / "bus" / "drivers" / "amdgpu");
  // The driver name is the last part of the link's target, here "amdgpu".
  fs::create_symlink(dir / "bus" / "drivers" / "amdgpu", sys / "renderD128" / "device" / "driver");
  // renderD129 has no driver link in sysfs.
  auto nodes = render_nodes(dev.string(), sys.string());
  // A directory is listed in no fixed order. Sorting by descending name puts "amdgpu" before the
  // empty name, so the indexes below are stable.
  std::sort(nodes.begin(), nodes.end(), [](const RenderNode& a, const RenderNode& b) { return a.driver > b.driver; });
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].driver, "amdgpu");
  EXPECT_TRUE(nodes[0].usable);
  // A node without a driver link is still listed, with an empty name.
  EXPECT_EQ(nodes[1].driver, "");
  // A device folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(render_nodes((dir / "none").string(), sys.string()).empty());
}

}  // namespace
