// The bundle as hosts and tools see it: the module exports lv2_descriptor
// alone, lv2_validate finds no error in the descriptions, lilv reads the
// ports, features and interface the plug-in needs from them, the build
// tree's copy sits in a folder of its own, and the installer chooses where
// the installed copy goes.
#include "support/PluginHost.h"

#include "common/KorvaneURI.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

struct CommandResult {
  int status;
  std::string output;
};

// Runs a shell command, standard error folded into the output.
CommandResult run_command(const std::string& command) {
  CommandResult result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    return result;
  }
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    result.output.append(chunk, got);
  }
  result.status = pclose(pipe);
  return result;
}

TEST(Bundle, ModuleExportsOnlyTheDescriptorFunction) {
  const CommandResult nm = run_command("nm -D --defined-only '" KORVANE_BUNDLE_DIR "/korvane_dsp.so'");
  ASSERT_EQ(nm.status, 0) << nm.output;
  std::set<std::string> names;
  std::istringstream lines(nm.output);
  for (std::string line; std::getline(lines, line);) {
    const auto blank = line.find_last_of(' ');
    names.insert(line.substr(blank + 1));
  }
  EXPECT_EQ(names, std::set<std::string>{"lv2_descriptor"}) << nm.output;
}

TEST(Bundle, DescriptionsValidate) {
  const CommandResult check =
      run_command("cd '" KORVANE_BUNDLE_DIR "' && lv2_validate manifest.ttl korvane.ttl korvane_ui.ttl");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("Found 0 errors"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("error:"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("warning:"), std::string::npos) << check.output;
}

TEST(Bundle, HoldsTheLabelsFont) {
  const std::filesystem::path font = KORVANE_BUNDLE_DIR "/sui generis rg.otf";
  ASSERT_TRUE(std::filesystem::is_regular_file(font));
  EXPECT_GT(std::filesystem::file_size(font), 1000u);
}

const std::set<std::string> kBundleFiles = {"manifest.ttl",   "korvane.ttl",   "korvane_ui.ttl",
                                            "korvane_dsp.so", "korvane_ui.so", "sui generis rg.otf"};

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A host's LV2_PATH set to the build tree's bundle folder finds the plug-in
// there and nothing else: no error line about the build's other folders.
TEST(Bundle, BuildTreeCopyIsAloneInItsFolder) {
  const std::filesystem::path bundle = KORVANE_BUNDLE_DIR;
  EXPECT_EQ(bundle.filename(), "korvane.lv2");
  EXPECT_EQ(names_in(bundle.parent_path()), std::set<std::string>{"korvane.lv2"});
  EXPECT_EQ(names_in(bundle), kBundleFiles);
  const CommandResult ls = run_command("LV2_PATH='" + bundle.parent_path().string() + "' lv2ls");
  EXPECT_EQ(ls.status, 0) << ls.output;
  EXPECT_EQ(ls.output, std::string(KORVANE_URI) + "\n");
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct ScratchFolder {
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-install-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() {
    if (!path.empty()) {
      std::filesystem::remove_all(path);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::filesystem::path path;
};

// Where the bundle lands is the installer's choice, made when installing:
// the prefix's lib/lv2, or the folder KORVANE_LV2_DIR names, under DESTDIR
// for packaging. The installed copy is complete, and a host finds the
// plug-in there with its modules beside it.
TEST(Bundle, InstallsWhereTheInstallerChooses) {
  struct Case {
    const char* name;
    std::string environment;  // with <s> for the scratch folder
    std::string prefix;
    std::string folder;      // the installed bundle's parent
    std::string searchPath;  // what a host's LV2_PATH names afterwards
  };
  const std::vector<Case> cases = {
      {"prefix", "", "<s>/usr", "<s>/usr/lib/lv2", "<s>/usr/lib/lv2"},
      {"user folder", "KORVANE_LV2_DIR='<s>/home/.lv2'", "<s>/usr", "<s>/home/.lv2", "<s>/home/.lv2"},
      {"relative folder", "KORVANE_LV2_DIR=share/lv2", "<s>/opt", "<s>/opt/share/lv2", "<s>/opt/share/lv2"},
      {"staging", "DESTDIR='<s>/stage'", "/usr", "<s>/stage/usr/lib/lv2", "<s>/stage/usr/lib/lv2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const auto fill = [&](std::string text) {
      for (auto at = text.find("<s>"); at != std::string::npos; at = text.find("<s>")) {
        text.replace(at, 3, scratch.path.string());
      }
      return text;
    };
    const CommandResult install = run_command(
        "env -u KORVANE_LV2_DIR -u DESTDIR " + fill(c.environment) + " '" +
        KORVANE_CMAKE_COMMAND "' --install '" KORVANE_BINARY_DIR "' --prefix '" + fill(c.prefix) + "'");
    ASSERT_EQ(install.status, 0) << install.output;
    const std::filesystem::path folder = fill(c.folder);
    ASSERT_TRUE(std::filesystem::is_directory(folder / "korvane.lv2")) << install.output;
    EXPECT_EQ(names_in(folder), std::set<std::string>{"korvane.lv2"});
    EXPECT_EQ(names_in(folder / "korvane.lv2"), kBundleFiles);
    for (const char* module : {"korvane_dsp.so", "korvane_ui.so"}) {
      const auto permissions = std::filesystem::status(folder / "korvane.lv2" / module).permissions();
      EXPECT_NE(permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none) << module;
    }
    // Nothing lands anywhere else in the scratch folder.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path)) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, kBundleFiles.size());

    const CommandResult info = run_command("LV2_PATH='" + fill(c.searchPath) + "' lv2info '" KORVANE_URI "'");
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(
        info.output.find("Binary:            file://" + (folder / "korvane.lv2/korvane_dsp.so").string()),
        std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Binary: file://" + (folder / "korvane.lv2/korvane_ui.so").string()),
              std::string::npos)
        << info.output;
    EXPECT_EQ(info.output.find("error"), std::string::npos) << info.output;
  }
}

// A node of the world, freed with the holder.
struct Node {
  explicit Node(LilvNode* n) : node(n) {}
  ~Node() { lilv_node_free(node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  LilvNode* node;
};

std::set<std::string> uris_of(const LilvNodes* nodes) {
  std::set<std::string> uris;
  LILV_FOREACH(nodes, i, nodes) { uris.insert(lilv_node_as_uri(lilv_nodes_get(nodes, i))); }
  return uris;
}

TEST(Bundle, DescribesWhatTheCodeExpects) {
  LilvWorld* world = test_world();
  const LilvPlugin* plugin = korvane_plugin();
  const auto uri = [&](const char* u) { return std::make_unique<Node>(lilv_new_uri(world, u)); };

  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_get_uri(plugin)), KORVANE_URI);
  LilvNode* name = lilv_plugin_get_name(plugin);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(lilv_node_as_string(name), "Korvane");
  lilv_node_free(name);

  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  EXPECT_EQ(uris_of(required), std::set<std::string>{LV2_URID__map});
  lilv_nodes_free(required);
  LilvNodes* optional = lilv_plugin_get_optional_features(plugin);
  EXPECT_EQ(uris_of(optional), (std::set<std::string>{LV2_LOG__log, LV2_CORE__hardRTCapable}));
  lilv_nodes_free(optional);
  LilvNodes* extensions = lilv_plugin_get_extension_data(plugin);
  EXPECT_EQ(uris_of(extensions), std::set<std::string>{LV2_STATE__interface});
  lilv_nodes_free(extensions);
  const auto analyser = uri(LV2_CORE__AnalyserPlugin);
  const auto rdf_type = uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
  EXPECT_TRUE(lilv_world_ask(world, lilv_plugin_get_uri(plugin), rdf_type->node, analyser->node));

  // The six ports: symbol, direction and kind by index.
  struct Port {
    const char* symbol;
    const char* direction;
    const char* kind;
  };
  const Port ports[] = {{"control", LV2_CORE__InputPort, LV2_ATOM__AtomPort},
                        {"notify", LV2_CORE__OutputPort, LV2_ATOM__AtomPort},
                        {"in_left", LV2_CORE__InputPort, LV2_CORE__AudioPort},
                        {"in_right", LV2_CORE__InputPort, LV2_CORE__AudioPort},
                        {"out_left", LV2_CORE__OutputPort, LV2_CORE__AudioPort},
                        {"out_right", LV2_CORE__OutputPort, LV2_CORE__AudioPort}};
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 6u);
  const auto sequence_type = uri(LV2_ATOM__Sequence);
  const auto object_type = uri(LV2_ATOM__Object);
  const auto buffer_type = uri(LV2_ATOM__bufferType);
  const auto supports = uri(LV2_ATOM__supports);
  const auto minimum_size = uri(LV2_RESIZE_PORT__minimumSize);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(ports[i].symbol);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), ports[i].symbol);
    EXPECT_TRUE(lilv_port_is_a(plugin, port, uri(ports[i].direction)->node));
    EXPECT_TRUE(lilv_port_is_a(plugin, port, uri(ports[i].kind)->node));
    if (i < 2) {
      LilvNodes* buffers = lilv_port_get_value(plugin, port, buffer_type->node);
      EXPECT_EQ(uris_of(buffers), std::set<std::string>{LV2_ATOM__Sequence});
      lilv_nodes_free(buffers);
      EXPECT_TRUE(lilv_port_supports_event(plugin, port, object_type->node));
    }
  }
  // Room for the header, one reply and one raw-audio message of 16000 frames.
  LilvNodes* sizes =
      lilv_port_get_value(plugin, lilv_plugin_get_port_by_index(plugin, 1), minimum_size->node);
  ASSERT_EQ(lilv_nodes_size(sizes), 1u);
  EXPECT_GE(lilv_node_as_int(lilv_nodes_get_first(sizes)), 16 + 168 + 72 + 8 * 16000);
  lilv_nodes_free(sizes);

  // The interface: an X11 interface in korvane_ui.so needing the map and a parent.
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  ASSERT_EQ(lilv_uis_size(uis), 1u);
  const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
  EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), KORVANE_UI_URI);
  EXPECT_TRUE(lilv_ui_is_a(ui, uri(LV2_UI__X11UI)->node));
  EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)),
               (std::string("file://") + KORVANE_BUNDLE_DIR "/korvane_ui.so").c_str());
  // The interface's own description is read when a host asks for it.
  lilv_world_load_resource(world, lilv_ui_get_uri(ui));
  const auto required_feature = uri(LV2_CORE__requiredFeature);
  const auto optional_feature = uri(LV2_CORE__optionalFeature);
  LilvNodes* ui_required = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), required_feature->node, nullptr);
  EXPECT_EQ(uris_of(ui_required), (std::set<std::string>{LV2_URID__map, LV2_UI__parent}));
  lilv_nodes_free(ui_required);
  LilvNodes* ui_optional = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), optional_feature->node, nullptr);
  EXPECT_EQ(uris_of(ui_optional),
            (std::set<std::string>{LV2_LOG__log, LV2_UI__idleInterface, LV2_OPTIONS__options}));
  lilv_nodes_free(ui_optional);
  // The one option it reads: the host's scale factor.
  const auto supported_option = uri(LV2_OPTIONS__supportedOption);
  LilvNodes* ui_options = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), supported_option->node, nullptr);
  EXPECT_EQ(uris_of(ui_options), std::set<std::string>{LV2_UI__scaleFactor});
  lilv_nodes_free(ui_options);
  const auto extension_data = uri(LV2_CORE__extensionData);
  LilvNodes* ui_extensions = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), extension_data->node, nullptr);
  EXPECT_EQ(uris_of(ui_extensions), std::set<std::string>{LV2_UI__idleInterface});
  lilv_nodes_free(ui_extensions);
  lilv_uis_free(uis);
}

// What hosts show of who keeps the plug-in (Ardour's "by ...", its Creator
// column), and the stereo streams as groups, whose left and right ports a
// host can match with its own channels.
TEST(Bundle, NamesItsMaintainerAndItsStereoGroups) {
  LilvWorld* world = test_world();
  const LilvPlugin* plugin = korvane_plugin();
  const auto uri = [&](const std::string& u) {
    return std::make_unique<Node>(lilv_new_uri(world, u.c_str()));
  };
  const auto name = [&](const char* n) { return std::make_unique<Node>(lilv_new_string(world, n)); };
  const auto text = [](LilvNode* node) {
    std::string out = node ? lilv_node_as_string(node) : "(none)";
    lilv_node_free(node);
    return out;
  };
  EXPECT_EQ(text(lilv_plugin_get_author_name(plugin)), "The Korvane developers");
  EXPECT_EQ(text(lilv_plugin_get_author_homepage(plugin)), "https://korvane.org/");
  EXPECT_EQ(text(lilv_plugin_get_author_email(plugin)), "mailto:developers@korvane.org");
  const auto project_homepage = uri("http://usefulinc.com/ns/doap#homepage");
  EXPECT_EQ(text(lilv_world_get(world, lilv_plugin_get_uri(plugin), project_homepage->node, nullptr)),
            "https://korvane.org/");

  const std::string in = std::string(KORVANE_URI) + "#in";
  const std::string out = std::string(KORVANE_URI) + "#out";
  const auto main_input = uri(LV2_PORT_GROUPS__mainInput);
  const auto main_output = uri(LV2_PORT_GROUPS__mainOutput);
  EXPECT_EQ(text(lilv_world_get(world, lilv_plugin_get_uri(plugin), main_input->node, nullptr)), in);
  EXPECT_EQ(text(lilv_world_get(world, lilv_plugin_get_uri(plugin), main_output->node, nullptr)), out);

  // Each group: stereo, its direction, a symbol that no port has.
  const auto rdf_type = uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
  const auto symbol = uri(LV2_CORE__symbol);
  const auto source = uri(LV2_PORT_GROUPS__source);
  struct Group {
    std::string uri;
    const char* kind;
    const char* symbol;
  };
  for (const Group& g :
       {Group{in, LV2_PORT_GROUPS__InputGroup, "in"}, Group{out, LV2_PORT_GROUPS__OutputGroup, "out"}}) {
    SCOPED_TRACE(g.symbol);
    const auto group = uri(g.uri);
    EXPECT_TRUE(lilv_world_ask(world, group->node, rdf_type->node, uri(LV2_PORT_GROUPS__StereoGroup)->node));
    EXPECT_TRUE(lilv_world_ask(world, group->node, rdf_type->node, uri(g.kind)->node));
    EXPECT_EQ(text(lilv_world_get(world, group->node, symbol->node, nullptr)), g.symbol);
    EXPECT_EQ(lilv_plugin_get_port_by_symbol(plugin, name(g.symbol)->node), nullptr);
  }
  // The output passes the input on.
  EXPECT_EQ(text(lilv_world_get(world, uri(out)->node, source->node, nullptr)), in);

  // Every audio port in its group with its side; the atom ports in none.
  struct Member {
    const char* symbol;
    std::string group;
    const char* designation;
  };
  const Member members[] = {
      {"control", "(none)", LV2_CORE__control}, {"notify", "(none)", LV2_CORE__control},
      {"in_left", in, LV2_PORT_GROUPS__left},   {"in_right", in, LV2_PORT_GROUPS__right},
      {"out_left", out, LV2_PORT_GROUPS__left}, {"out_right", out, LV2_PORT_GROUPS__right}};
  const auto group_of = uri(LV2_PORT_GROUPS__group);
  const auto designation = uri(LV2_CORE__designation);
  for (const Member& m : members) {
    SCOPED_TRACE(m.symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name(m.symbol)->node);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(text(lilv_port_get(plugin, port, group_of->node)), m.group);
    EXPECT_EQ(text(lilv_port_get(plugin, port, designation->node)), m.designation);
  }
}

}  // namespace
}  // namespace korvane::test
