# Warnings for the project's own targets (generated code keeps its own).
function(korvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(KORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A host-loadable LV2 module: no "lib" prefix, built into the bundle folder,
# exporting only the symbols the version script names. The bundle installs
# it (bundle/CMakeLists.txt).
function(korvane_lv2_module target version_script)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${KORVANE_BUNDLE_DIR}"
    LINK_DEPENDS "${version_script}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${version_script}" -Wl,--no-undefined)
endfunction()
